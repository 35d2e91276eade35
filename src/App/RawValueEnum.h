#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

// Enumerations whose cases are stored (in the user defaults) by a raw string.
//
// Each such enumeration specialises RawValueCases with a `table` that lists its cases in
// declared order, which is also the order in which the settings window offers them, each
// with its raw string:
//
//     template <> struct RawValueCases<AppearanceMode> {
//         static constexpr std::array table{std::pair{AppearanceMode::system, std::string_view("system")}, ...};
//     };
//
// The raw string is a case's identity in lists and pickers.
template <typename E>
struct RawValueCases;

// Every case of E in declared order.
template <typename E>
constexpr auto allCases()
{
    constexpr auto& table = RawValueCases<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].first;
    return cases;
}

// The raw string stored for `value`.
template <typename E>
QString rawValue(E value)
{
    for (const auto& [candidate, raw] : RawValueCases<E>::table) {
        if (candidate == value)
            return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    }
    return {};
}

// The case whose raw string is exactly `raw` (case-sensitive, no trimming), or absent; the
// caller substitutes its default.
template <typename E>
std::optional<E> fromRawValue(QStringView raw)
{
    for (const auto& [candidate, text] : RawValueCases<E>::table) {
        if (raw == QLatin1String(text.data(), qsizetype(text.size())))
            return candidate;
    }
    return std::nullopt;
}
