#pragma once

#include <string>

namespace standin {

// The HTTP Basic credentials of user:password, "Basic dXNlcjpwYXNz".
std::string basicCredentials(const std::string& user, const std::string& password);

}  // namespace standin
