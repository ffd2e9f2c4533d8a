// A file's name as a sender gave it, made a name to save under in a folder
// of the recipient's: one name, never a path, that no program takes for
// something else.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The longest name made, in bytes; clash numbers come on top, and
// everything stays under the 255 bytes file systems allow.
const size_t kLongestSafeName = 200;

// Path separators ("/", "\"), control characters (C0, DEL, C1), the
// characters Windows refuses in names (":*?\"<>|") and bytes that are no
// part of valid UTF-8 each become "_"; dots, spaces and "-" at the start
// (a hidden file, a name taken for an option) and dots and spaces at the
// end go; a name Windows reserves for a device ("CON", "nul.txt", "COM1")
// gets "_" before it; a longer name is cut to kLongestSafeName bytes at a
// character's start, keeping an extension of up to 16 bytes. Nothing
// left: "file-NUMBER".
std::string SafeFileName(std::string_view name, size_t number);

// The name for the `count`th file of that name (from 2): "-COUNT" before
// the extension, "report-2.pdf".
std::string NumberedFileName(const std::string& name, unsigned long count);
