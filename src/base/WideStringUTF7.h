#pragma once
// UTF-7 (RFC 2152) for the form-stream form of wide-string lists, and
// searching in wide texts. Texts in memory are UTF-8; UTF-7 works on their
// UTF-16 code units, so characters beyond U+FFFF travel as surrogate pairs.

#include <cstdint>
#include <stdexcept>
#include <string>

// Thrown by UTF7ToWideString on text that breaks RFC 2152: "Invalid UTF7".
class EUTF7Error : public std::runtime_error {
public:
  EUTF7Error() : std::runtime_error("Invalid UTF7") {}
};

// Direct characters of Set D and Set O, blank, tab, CR and LF stay as they
// are; "+" becomes "+-"; every other unit goes into a base64 run opened by "+"
// and closed by "-" only where the next character would otherwise be read as
// part of the run.
std::string WideStringToUTF7(const std::string& text);
// The reverse; throws EUTF7Error on a byte above 127, non-zero leftover bits
// at the end of a run, or a "+" followed by neither base64 nor "-" (also
// a "+" at the very end).
std::string UTF7ToWideString(const std::string& utf7);

// 1-based byte position of the first occurrence of Sub in Text; 0 when absent
// or when Sub is empty.
int64_t WidePos(const std::string& sub, const std::string& text);
