// Fits OpenCV's colour correction model (mcc module) to the pairs of
// DIR/train.txt and writes its predictions for DIR/heldout.txt as sRGB:
// DIR/ccm3x3.txt and DIR/ccm4x3.txt. Built and run by profilelut_vs_peers.sh;
// the program's own build never uses it.
#include <opencv2/core.hpp>
#include <opencv2/mcc/ccm.hpp>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

cv::Mat ReadColumns(const std::string& file, int first, int columns, int fields) {
  std::ifstream in(file);
  std::vector<double> row(size_t(fields), 0);
  std::vector<cv::Vec3d> colours;
  for (;;) {
    for (double& v : row)
      if (!(in >> v)) return cv::Mat(colours, true).reshape(3, int(colours.size()));
    colours.emplace_back(row[size_t(first)], row[size_t(first + 1)], row[size_t(first + 2)]);
    (void)columns;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ccm_peer DIR\n";
    return 2;
  }
  const std::string dir = argv[1];
  const cv::Mat cameraTrain = ReadColumns(dir + "/train.txt", 0, 3, 7);
  const cv::Mat referenceTrain = ReadColumns(dir + "/train.txt", 3, 3, 7);
  const cv::Mat cameraHeld = ReadColumns(dir + "/heldout.txt", 0, 3, 7);
  for (const auto& [type, name] : {std::pair{cv::ccm::CCM_3x3, "ccm3x3"}, std::pair{cv::ccm::CCM_4x3, "ccm4x3"}}) {
    cv::ccm::ColorCorrectionModel model(cameraTrain, referenceTrain, cv::ccm::COLOR_SPACE_sRGB);
    model.setCCM_TYPE(type);
    model.run();
    const cv::Mat out = model.infer(cameraHeld);
    std::ofstream file(dir + "/" + name + ".txt");
    for (int i = 0; i < out.rows; ++i) {
      const cv::Vec3d v = out.at<cv::Vec3d>(i, 0);
      file << v[0] << ' ' << v[1] << ' ' << v[2] << '\n';
    }
  }
  return 0;
}
