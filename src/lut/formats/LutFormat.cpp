#include "lut/formats/LutFormat.h"

TLutFileWriter LutWriter(TLutPlainWriter write) {
  auto plain = [write](const T3DLut& lut, const std::any& options, const TLutWriteJob& job, TLutFileContent& content,
                       TReport& report) {
    if (options.has_value()) {
      report.Add(job.FileName.string(), 0, "Export options of another format for " + job.FileName.string());
      return false;
    }
    return write(lut, job, content, report);
  };
  return {plain, std::nullopt};
}
