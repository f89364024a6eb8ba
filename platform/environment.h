#pragma once

#include <cstdlib>
#include <string>

// One environment variable's value as the process has it (POSIX: its bytes,
// UTF-8 in practice); empty when unset. Any thread that does not change the
// environment meanwhile.
namespace kelvoy {

inline std::string EnvironmentValue(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

} // namespace kelvoy
