#include "service/version.h"

namespace harlix::service {

std::string usageText() {
    return std::string("harlix-service ") + kServiceVersion +
           "\n\nusage: harlix-service install|uninstall|debug\n\n"
           "This is the Harlix tunnel helper. It is installed by the Harlix\n"
           "installer and started by Windows; there is nothing to run by hand.\n";
}

}  // namespace harlix::service
