// Folders of the source and build trees that tests read. The paths are compiled into
// TestPaths.cpp alone, so the other test sources stay identical between checkouts and the
// compiler cache can share them.
#pragma once

#include <QString>

namespace TestPaths {

// tests/data in the source tree.
QString testData();
// The top of the build tree.
QString binaryDir();
// resources/ in the source tree.
QString sourceResources();

} // namespace TestPaths
