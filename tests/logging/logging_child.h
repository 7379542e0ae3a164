// What the logging tests and their child program share: the roles, the
// variables that carry them, and the texts the children log.
#pragma once

#include <string>

namespace zarvo::testing {

inline constexpr const char* kChildRoleVariable = "ZARVO_TEST_CHILD_ROLE";
inline constexpr const char* kChildDirVariable = "ZARVO_TEST_CHILD_DIR";
inline constexpr const char* kChildEndpointVariable = "ZARVO_TEST_ENDPOINT";

inline const std::string kBearer = "Bearer abcDEF123.tok";
inline const std::string kDataUrl = "data:image/png;base64," + std::string(200, 'A');
inline const std::string kBase64Run = std::string(3000, 'Z');
// A model source key in the settings the child starts with: not in a form any
// fixed rule knows, so only the registry of held credentials can hide it.
inline const std::string kSourceKey = "custom-provider-Key-93f1c07e";
// A key in the form the model services quote back in their errors.
inline const std::string kSkKey = "sk-proj-Ab12Cd34Ef56Gh78";

}  // namespace zarvo::testing
