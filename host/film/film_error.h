// Why a film could not be made, in words for the person who asked for it.
#pragma once
#include <stdexcept>
#include <string>

namespace pc::film {

class FilmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pc::film
