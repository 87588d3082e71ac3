#include "platform/openssl_lifetime.h"

#include <openssl/crypto.h>

namespace harlix {

bool keepOpenSslToTheEnd() {
    static const bool kept = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
    return kept;
}

}  // namespace harlix
