#pragma once

#include "App/RawValueEnum.h"
#include "App/TerminalFontChoice.h"

#include <QFont>
#include <QString>

#include <optional>

// The values of the app-wide display settings. Each enumeration is stored in the user
// defaults by its raw string (RawValueEnum.h); the settings model reads a stored string with
// fromRawValue<E>() and falls back to its own default when that gives nothing.

// The preferred colour scheme of the application's windows: `system` sets none and follows
// the desktop, `light` and `dark` force one.
enum class AppearanceMode { system, light, dark };

// How terminal views draw: `cpu` paints with QPainter, `metal` is the GPU renderer (shown to
// the user as "GPU"). `automatic` is a setting only: the settings model resolves it to `metal`
// or `cpu` from the power state before any terminal sees it.
enum class TerminalRendererMode { automatic, cpu, metal };

// The terminal view's maximum redraw rate: `matchDisplay` follows the display (60 while Low
// Power Mode is on), `cap60` and `cap30` cap it. `automatic` is resolved by the settings
// model to `matchDisplay` or `cap60`; an unresolved `automatic` is treated like `cap60`.
enum class TerminalFrameRatePolicy { automatic, matchDisplay, cap60, cap30 };

// The material of the window backdrop, in the order of visualEffectMaterial()'s numbers.
enum class WindowMaterial { underWindow, sidebar, headerView, hudWindow };

// When the ambient reflection of the terminal colours runs: `automatic` only on external
// power outside Low Power Mode, `always` whenever transparency is allowed, `off` never.
enum class AmbientReflectionMode { automatic, always, off };

// The activity-metrics sampling interval; the raw string is the interval in seconds.
enum class UpdateSpeed { fast, normal, slow, slowest };

template <>
struct RawValueCases<AppearanceMode> {
    static constexpr std::array table{
        std::pair{AppearanceMode::system, std::string_view("system")},
        std::pair{AppearanceMode::light, std::string_view("light")},
        std::pair{AppearanceMode::dark, std::string_view("dark")},
    };
};

template <>
struct RawValueCases<TerminalRendererMode> {
    static constexpr std::array table{
        std::pair{TerminalRendererMode::automatic, std::string_view("automatic")},
        std::pair{TerminalRendererMode::cpu, std::string_view("cpu")},
        std::pair{TerminalRendererMode::metal, std::string_view("metal")},
    };
};

template <>
struct RawValueCases<TerminalFrameRatePolicy> {
    static constexpr std::array table{
        std::pair{TerminalFrameRatePolicy::automatic, std::string_view("automatic")},
        std::pair{TerminalFrameRatePolicy::matchDisplay, std::string_view("matchDisplay")},
        std::pair{TerminalFrameRatePolicy::cap60, std::string_view("cap60")},
        std::pair{TerminalFrameRatePolicy::cap30, std::string_view("cap30")},
    };
};

template <>
struct RawValueCases<WindowMaterial> {
    static constexpr std::array table{
        std::pair{WindowMaterial::underWindow, std::string_view("underWindow")},
        std::pair{WindowMaterial::sidebar, std::string_view("sidebar")},
        std::pair{WindowMaterial::headerView, std::string_view("headerView")},
        std::pair{WindowMaterial::hudWindow, std::string_view("hudWindow")},
    };
};

template <>
struct RawValueCases<AmbientReflectionMode> {
    static constexpr std::array table{
        std::pair{AmbientReflectionMode::automatic, std::string_view("automatic")},
        std::pair{AmbientReflectionMode::always, std::string_view("always")},
        std::pair{AmbientReflectionMode::off, std::string_view("off")},
    };
};

template <>
struct RawValueCases<UpdateSpeed> {
    static constexpr std::array table{
        std::pair{UpdateSpeed::fast, std::string_view("0.5")},
        std::pair{UpdateSpeed::normal, std::string_view("1.0")},
        std::pair{UpdateSpeed::slow, std::string_view("2.0")},
        std::pair{UpdateSpeed::slowest, std::string_view("5.0")},
    };
};

// The terminal font of `choice` at `size` points (used unchanged; callers clamp it to 10...30).
// A named family that is not installed gives the regular-weight system monospaced font of
// the same size, so this always returns a usable font.
QFont makeFont(const TerminalFontChoice& choice, qreal size);

// The font of `family` at `size` points, or the regular-weight system monospaced font of
// that size when no such family is installed.
QFont makeFont(const QString& family, qreal size);

// The regular-weight system monospaced font at `size` points.
QFont systemMonospacedFont(qreal size);

// The visual-effect material number a window material stands for (21, 7, 10, 13); the
// window backdrop maps these to its own looks.
int visualEffectMaterial(WindowMaterial material);

// The sampling interval in seconds, the raw string read as a decimal number; absent when it
// does not parse (the settings model then uses 1 second).
std::optional<double> updateSpeedInterval(UpdateSpeed speed);
