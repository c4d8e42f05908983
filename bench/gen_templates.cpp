// gen_templates: writes synthetic templates for benchmarks and trials, and the fuzz seeds.
//
//   gen_templates large FILE [MEGABYTES] [SEED]   one template of about MEGABYTES (200)
//   gen_templates small-properties FILE [MEGABYTES] [SEED]
//                                                 the same in classes of 5 to 40 small properties
//   gen_templates many FOLDER [COUNT] [SEED]      COUNT small templates (10000)
//   gen_templates wide FILE [PROPERTIES] [SEED]   one class of PROPERTIES properties (10000)
//   gen_templates seeds FOLDER                    the seed corpus of every fuzz target

#include "template_generator.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

long long Arg(int argc, char** argv, int index, long long fallback) {
    if (argc <= index) return fallback;
    char* end = nullptr;
    const long long value = std::strtoll(argv[index], &end, 10);
    if (end == argv[index] || *end != '\0' || value < 0) {
        std::fprintf(stderr, "gen_templates: '%s' is not a count\n", argv[index]);
        std::exit(2);
    }
    return value;
}

int Usage() {
    std::fputs("usage: gen_templates large FILE [MEGABYTES] [SEED]\n"
               "       gen_templates small-properties FILE [MEGABYTES] [SEED]\n"
               "       gen_templates many FOLDER [COUNT] [SEED]\n"
               "       gen_templates wide FILE [PROPERTIES] [SEED]\n"
               "       gen_templates seeds FOLDER\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace brenvik::bench;
    if (argc < 3) return Usage();
    const std::string mode = argv[1];
    const std::string target = argv[2];
    try {
        if (mode == "large" || mode == "small-properties") {
            const auto megabytes = Arg(argc, argv, 3, 200);
            const auto stats = WriteLargeTemplate(
                target, megabytes * 1000 * 1000, static_cast<std::uint64_t>(Arg(argc, argv, 4, 1)),
                mode == "large" ? LargeShape::Mix : LargeShape::SmallProperties);
            std::printf(
                "%s: %lld bytes, %lld classes, %lld properties, %lld strings\n", target.c_str(),
                static_cast<long long>(stats.Bytes), static_cast<long long>(stats.Classes),
                static_cast<long long>(stats.Properties), static_cast<long long>(stats.Strings));
        } else if (mode == "many") {
            const auto count = static_cast<int>(Arg(argc, argv, 3, 10000));
            WriteSmallTemplates(target, count, static_cast<std::uint64_t>(Arg(argc, argv, 4, 1)));
            std::printf("%s: %d templates\n", target.c_str(), count);
        } else if (mode == "wide") {
            const auto count = static_cast<int>(Arg(argc, argv, 3, 10000));
            brenvik::fixtures::WriteFile(
                target, brenvik::fixtures::BuildTemplate(WideClassTemplate(
                            count, static_cast<std::uint64_t>(Arg(argc, argv, 4, 1)))));
            std::printf("%s: one class of %d properties\n", target.c_str(), count);
        } else if (mode == "seeds") {
            WriteFuzzSeeds(target);
            std::printf("%s: fuzz seeds written\n", target.c_str());
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen_templates: %s\n", e.what());
        return 1;
    }
    return 0;
}
