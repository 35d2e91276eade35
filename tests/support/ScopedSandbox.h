#pragma once

#include "Services/SandboxFolderAccess.h"

#include <QByteArray>

#include <cstdlib>
#include <optional>

// Makes the process look sandboxed (APP_SANDBOX_CONTAINER_ID set) or not for the lifetime of
// the object, and puts the variable back afterwards. Header-only: it needs the core library,
// which every test but the screen model's links.
class ScopedSandbox {
public:
    explicit ScopedSandbox(bool sandboxed = true)
    {
        if (const char* value = std::getenv(variable))
            m_previous = QByteArray(value);
        set(sandboxed ? std::optional<QByteArray>("com.quillora.tests") : std::nullopt);
    }
    ~ScopedSandbox() { set(m_previous); }
    ScopedSandbox(const ScopedSandbox&) = delete;
    ScopedSandbox& operator=(const ScopedSandbox&) = delete;

private:
    static constexpr const char* variable = "APP_SANDBOX_CONTAINER_ID";

    static void set(const std::optional<QByteArray>& value)
    {
        if (value)
            ::setenv(variable, value->constData(), 1);
        else
            ::unsetenv(variable);
        SandboxFolderAccess::detectSandboxAgain();
    }

    std::optional<QByteArray> m_previous;
};
