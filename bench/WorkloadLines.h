#pragma once

#include <random>
#include <string>

// The lines of the sgr, cjk and latin workloads of scripts/bench-e2e (bench/e2e/workloads.py),
// for the benchmarks that take those workloads without the application. Each call appends one
// line ending in `lineEnd`, drawing its words from `random`, so one seed gives one stream.
namespace WorkloadLines {

enum class Kind { Sgr, Cjk, Latin };

inline void append(std::string& text, Kind kind, std::mt19937& random, const char* lineEnd)
{
    const auto pick = [&random](int count) { return static_cast<int>(random() % static_cast<unsigned>(count)); };
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "terminal", "render", "quick", "brown", "fox"};
    static const char* const cjkWords[] = {"中文", "漢字", "日本語", "한국어", "テスト", "😀", "🚀", "🎉", "❤️", "👍", "word", "résumé"};
    static const char* const latinWords[] = {"résumé", "naïve", "façade", "über", "déjà", "crème", "brûlée", "señor", "Ærø", "smörgåsbord"};
    switch (kind) {
    case Kind::Sgr:
        for (int word = 0; word < 12; ++word) {
            const int style = pick(4);
            if (style == 0)
                text += "\x1b[38;5;" + std::to_string(pick(256)) + 'm';
            else if (style == 1)
                text += "\x1b[38;2;" + std::to_string(pick(256)) + ';' + std::to_string(pick(256)) + ';' + std::to_string(pick(256)) + 'm';
            else if (style == 2)
                text += "\x1b[1;4;48;5;" + std::to_string(pick(256)) + 'm';
            else
                text += "\x1b[m";
            text += words[pick(9)];
            text += style == 2 ? "\x1b[22;24m " : " ";
        }
        text += "\x1b[m";
        break;
    case Kind::Cjk:
        for (int word = 0; word < 14; ++word)
            text += std::string(cjkWords[pick(12)]) + (word < 13 ? " " : "");
        break;
    case Kind::Latin:
        for (int word = 0; word < 12; ++word)
            text += std::string(latinWords[pick(10)]) + (word < 11 ? " " : "");
        break;
    }
    text += lineEnd;
}

} // namespace WorkloadLines
