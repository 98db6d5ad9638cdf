// Checks a JSON Lines file of kombalt results for the end-to-end tests: every line parses, and
// every run measured both methods with rates above zero (or one method, given /BIOS or /VRAM).
// Usage: json_check FILE LINES [REPEAT] (REPEAT 0: any number of samples); prints one line a run.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::ifstream in(argv[1]);
  const int expected = atoi(argv[2]);
  const int repeat = argc > 3 ? atoi(argv[3]) : 1;
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) return printf("line %d is no JSON\n", lines + 1), 1;
    for (const char* m : {"direct", "bios"})
      for (const char* rate : {"characters_per_second", "lines_per_second", "points"})
        if (j["result"][m][rate].get<long long>() <= 0) return printf("%s %s is 0\n", m, rate), 1;
    if (j["parts"].size() < 4)
      return printf("line %d: %zu parts\n", lines + 1, j["parts"].size()), 1;
    for (const auto& [part, methods] : j["parts"].items())
      if (repeat > 0 && methods["bios"]["samples_us"].size() != size_t(repeat))
        return printf("%s: not %d samples\n", part.c_str(), repeat), 1;
    printf("run %d: %s %s, %lld/%lld lines/s\n", lines + 1,
           j["terminal"]["term"].get<std::string>().c_str(), j["date"].get<std::string>().c_str(),
           j["result"]["direct"]["lines_per_second"].get<long long>(),
           j["result"]["bios"]["lines_per_second"].get<long long>());
  }
  if (lines != expected) return printf("%d lines, expected %d\n", lines, expected), 1;
  return 0;
}
