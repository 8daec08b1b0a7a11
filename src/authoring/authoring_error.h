#pragma once
// The one kind of error the authoring tools report: a message about a place in a file, printed
// as one line, compiler style ("FILE:LINE:COLUMN: message").

#include <cstddef>
#include <stdexcept>
#include <string>

namespace authoring {

// A place in a source file. Line and column count from 1; 0 means the file has no lines there
// (a PNG, a MIDI file, a binary file), and `detail` may then say where instead ("byte 812",
// "track 2, event 14").
struct Place {
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string detail;
};

// "FILE:LINE:COLUMN", "FILE: DETAIL" or "FILE".
std::string describe(const Place& place);

class AuthoringError : public std::runtime_error {
 public:
  AuthoringError(Place place, const std::string& message);

  const Place& place() const { return place_; }
  const std::string& message() const { return message_; }

 private:
  Place place_;
  std::string message_;
};

// An error found in a source file that is the fault of a setting given with it, not of the
// file: a MIDI track the file has not, every palette entry reserved for a true-colour picture.
// A manifest tells it at that setting's key.
class SettingError : public AuthoringError {
 public:
  using AuthoringError::AuthoringError;
};

// The same error, told as coming from a source file that a manifest key names:
// "FILE:LINE:COLUMN: message (manifest key song.file, intro.toml:9:8)".
AuthoringError from_manifest_key(const AuthoringError& error, const std::string& key,
                                 const Place& key_place);

}  // namespace authoring
