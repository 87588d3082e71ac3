/*
 * Checks that dialogStartFolder gives back the wanted path only when a folder stands there, and
 * the fallback for a missing path, a plain file or an empty string.
 */
#include "platform/dialog_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace harlix {
namespace {

TEST(DialogFolder, OpensTheWantedFolderOnlyWhenItIsOne) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // Never made on disk: the fallback is expected back as given, whether or not it exists.
    const QString home = root.filePath(QStringLiteral("home"));
    const QString pictures = root.filePath(QStringLiteral("Pictures"));
    const QString file = root.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    struct Case {
        QString wanted;
        QString expected;
    };
    const Case cases[] = {
        {pictures, pictures},
        {root.filePath(QStringLiteral("Missing")), home},
        {file, home},  // a file of the folder's name
        {QString(), home},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialogStartFolder(c.wanted, home), c.expected) << c.wanted.toStdString();
}

}  // namespace
}  // namespace harlix
