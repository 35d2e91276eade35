#include "Models/SessionCodebaseState.h"

SessionCodebaseState::SessionCodebaseState(QObject* parent)
    : QObject(parent)
{
}

SessionCodebaseState::~SessionCodebaseState() = default;

bool SessionCodebaseState::isEmpty() const
{
    return !selectedRelativePath && !currentDirectoryRelativePath && loadingRelativePaths.isEmpty()
        && errorByRelativePath.isEmpty() && !needsCodebaseRootReauthorization;
}

void SessionCodebaseState::clear()
{
    selectedRelativePath.reset();
    currentDirectoryRelativePath.reset();
    loadingRelativePaths.clear();
    errorByRelativePath.clear();
    needsCodebaseRootReauthorization = false;
}
