#pragma once
// What the GoogleTest executables that run the program as a process of its
// own on the conversion's site share.

#include "support/LegacySite.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

namespace zuntest {

// The accounts of ASite's target, or of its database creators when
// ACreators. A listing that fails fails the calling test, so that it cannot
// pass for an account that is absent.
inline QSet<QString> TargetUserSet(const TLegacySite& ASite, bool ACreators = false)
{
    QString error;
    const QStringList users = ASite.TargetUsers(ACreators, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return QSet<QString>(users.begin(), users.end());
}

}  // namespace zuntest
