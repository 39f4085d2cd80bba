#pragma once
// Turns the base64 or uuencoded text lines that carry a binary blob inside a
// text file (the preset stored in LUT file comments) back into bytes, and
// bytes into such base64 lines.

#include <string>
#include <string_view>
#include <vector>

// Decodes one line. Mode 0: uuencode (the first character gives the byte
// count); modes 1 and 2: base64, where "^" is skipped and "\" ends the data.
// Any other mode, or a uuencoded line with a bad length character, gives an
// empty result. A line that ends early gives the bytes decoded so far, a last
// partly filled byte included (its missing low bits 0). Characters outside
// the mode's alphabet count as the value 0.
std::string DecodeTextLine(int mode, const std::string& line);

// The bytes of all lines decoded in mode 1, one after another: the content of
// the memory stream the callers read the blob from.
std::string DecodeTextLinesToStream(const std::vector<std::string>& lines);

// Bytes as base64 lines of 76 characters (57 bytes each), the last one
// shorter and padded with "=": each line decodes alone through
// DecodeTextLine, so DecodeTextLinesToStream gives the bytes back whole.
std::vector<std::string> EncodeStreamToTextLines(std::string_view bytes);
