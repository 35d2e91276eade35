#include "support/TestPaths.h"

namespace TestPaths {

QString testData()
{
    return QStringLiteral(QUILLORA_TEST_DATA);
}

QString binaryDir()
{
    return QStringLiteral(QUILLORA_BINARY_DIR);
}

QString sourceResources()
{
    return QStringLiteral(QUILLORA_SOURCE_RESOURCES);
}

} // namespace TestPaths
