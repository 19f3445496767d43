#pragma once
// The one error a model conversion raises: a present key held a value of the wrong JSON type.
// The whole conversion fails; callers treat it like a malformed answer.
#include <stdexcept>
#include <string>

namespace tavro {

class ModelError : public std::runtime_error {
public:
    ModelError(const std::string &key, const std::string &expected, const std::string &found)
        : std::runtime_error("key \"" + key + "\": expected " + expected + ", found " + found),
          m_key(key) {}
    explicit ModelError(const std::string &message) : std::runtime_error(message) {}
    // The offending key ("" when the value itself was not an object).
    const std::string &key() const { return m_key; }

private:
    std::string m_key;
};

} // namespace tavro
