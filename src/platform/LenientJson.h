#pragma once
// Reads as much as can be read of JSON text that a strict parser refuses:
// a file cut short, a line overwritten, a comma lost by a hand edit. What
// cannot be read is skipped up to the next line and the reading goes on;
// containers still open where the text ends are closed. Meant for the
// program's own files written one member a line (QJsonDocument::Indented),
// where damage on one line costs that line's member only.

#include <QByteArray>
#include <QJsonValue>

#include <cstdint>

struct TLenientJson {
  QJsonValue Value;  // Undefined when nothing could be read
  // The byte where the first damage begins, -1 when there is none: the
  // text's size when it only ends early.
  int64_t FirstDamage = -1;
  // The text ends inside a container, a string or a value; nothing else
  // was wrong before that.
  bool EndsEarly = false;
};

TLenientJson ReadJsonLeniently(const QByteArray& text);
