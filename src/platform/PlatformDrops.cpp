/*
 * Reduces a drop's URL list to its local files and returns their names as UTF-8.
 */
#include "platform/PlatformDrops.h"

#include <QMimeData>
#include <QUrl>

std::vector<std::string> DroppedFileNames(const QMimeData& drop) {
  std::vector<std::string> names;
  for (const QUrl& url : drop.urls()) {
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  }
  return names;
}
