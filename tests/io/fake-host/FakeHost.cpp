// Plays Photoshop, After Effects and MLV Producer for the bridge tests. It
// reads the script the program wrote the way the host would, copies the image
// named by VANTOREL_FAKE_HOST_IMAGE where the script asks, and signals through
// the flag file. The names it decoded go, one a line, to
// VANTOREL_FAKE_HOST_LOG.
//
//   FakeHost --exit N                  exits with N
//   FakeHost --sleep MS                sleeps, then exits with 0
//   FakeHost -save-still <image>       MLV Producer
//   FakeHost -s '$.evalFile("...")'    After Effects
//   FakeHost <script>                  Photoshop

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

std::string ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The string literal that starts at Text[At] (a double quote).
std::string DecodeLiteral(const std::string& text, size_t at) {
  std::string out;
  for (size_t i = at + 1; i < text.size() && text[i] != '"'; ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char e = text[++i];
    switch (e) {
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'x': out += char(std::stoi(text.substr(i + 1, 2), nullptr, 16)); i += 2; break;
      case 'u': {
        const int cp = std::stoi(text.substr(i + 1, 4), nullptr, 16);
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
        i += 4;
        break;
      }
      default: out += e;
    }
  }
  return out;
}

std::string Variable(const std::string& script, const std::string& name) {
  const size_t at = script.find("var " + name + " = \"");
  if (at == std::string::npos) return {};
  return DecodeLiteral(script, script.find('"', at));
}

void Log(const std::string& line) {
  if (const char* log = std::getenv("VANTOREL_FAKE_HOST_LOG")) {
    std::ofstream out(log, std::ios::app | std::ios::binary);
    out << line << '\n';
  }
}

bool CopyImage(const std::string& to) {
  const char* from = std::getenv("VANTOREL_FAKE_HOST_IMAGE");
  std::error_code ec;
  return from && std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string first = argv[1];
  if (first == "--exit" && argc > 2) return std::atoi(argv[2]);
  if (first == "--sleep" && argc > 2) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[2])));
    return 0;
  }
  if (first == "-save-still" && argc > 2) {
    Log(argv[2]);
    return CopyImage(argv[2]) ? 0 : 3;
  }
  std::string scriptFile = first;
  const bool afterEffects = first == "-s" && argc > 2;
  if (afterEffects) {
    const std::string call = argv[2];
    if (call.rfind("$.evalFile(\"", 0) != 0) return 4;
    scriptFile = DecodeLiteral(call, call.find('"'));
  }
  const std::string script = ReadAll(scriptFile);
  const std::string image = Variable(script, "vtrlImageFile"), flag = Variable(script, "vtrlFlagFile");
  Log(scriptFile);
  Log(image);
  Log(flag);
  if (image.empty() || flag.empty() || !CopyImage(image)) return 5;
  if (afterEffects) return CopyImage(flag) ? 0 : 6;
  std::remove(flag.c_str());
  return 0;
}
