#pragma once
// An error whose message is UTF-8 text, such as a character the user typed,
// named as typed. The message of any other exception is a byte text (one
// byte a character, Latin-1); the default error report shows each as such.

#include <stdexcept>

class Utf8Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
