// A listening TCP socket on 127.0.0.1 for tests that speak raw HTTP: a free
// port, the kernel's answer read back.
#pragma once

namespace zarvo::testing {

// The listening socket (close it when done), or -1; `port` gets its port.
int listen_on_loopback(int& port);

}  // namespace zarvo::testing
