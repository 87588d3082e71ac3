#pragma once

namespace harlix {

// OpenSSL frees its global state from an exit handler unless told otherwise at its first use.
// A pool's threads that used it can still be ending then, and their own exit handlers take the
// locks it freed: a crash as the process ends, after all its work passed. Told here, it leaves
// its state to the end of the process. Every file that uses OpenSSL asks this as it is loaded,
// before anything can use it.
bool keepOpenSslToTheEnd();

}  // namespace harlix
