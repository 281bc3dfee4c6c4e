// Prints the economy tables of docs/economy.md from the content: economy-curve [CONTENT_DIR]
#include <iostream>

#include "tests/game/menus/EconomyCurve.h"

int main(int argc, char** argv) {
    std::string error;
    auto content = economy::Read(argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::path(), &error);
    if (!content) {
        std::cerr << "economy-curve: " << error << "\n";
        return 2;
    }
    std::cout << economy::Tables(*content);
    return 0;
}
