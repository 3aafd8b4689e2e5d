// replacer: copies standard input to standard output, replacing every match
// of a pattern in each line; the replacement may refer to groups as $1,
// ${2} or ${name}. With -c it also reports the number of replacements.
//
//   replacer [-c] PATTERN REPLACEMENT < input
//
// Build against an installed vorlo:
//   c++ -std=c++20 replacer.cpp $(pkg-config --cflags --libs vorlo) -o replacer
#include <cstring>
#include <iostream>
#include <string>

#include <vorlo.hpp>

int main(int argc, char** argv) {
  bool report = argc > 1 && std::strcmp(argv[1], "-c") == 0;
  if (argc != 3 + report) {
    std::cerr << "usage: " << argv[0] << " [-c] PATTERN REPLACEMENT < input\n";
    return 2;
  }
  try {
    const vorlo::regex re{argv[1 + report], VORLO_UTF | VORLO_UCP};
    std::string line;
    int total = 0;
    while (std::getline(std::cin, line)) {
      int count = 0;
      std::cout << re.replace_all(line, argv[2 + report], 0, &count) << '\n';
      total += count;
    }
    if (report) std::cerr << total << " replacement" << (total == 1 ? "" : "s") << '\n';
  } catch (const vorlo::compile_error& e) {
    std::cerr << "pattern error " << e.code() << " at offset " << e.offset() << ": " << e.what()
              << '\n';
    return 2;
  } catch (const vorlo::error& e) {
    std::cerr << "error " << e.code() << ": " << e.what() << '\n';
    return 1;
  }
  return 0;
}
