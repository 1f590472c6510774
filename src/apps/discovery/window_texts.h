// The window's words as Qt strings; the words themselves are the shared window logic's.
#pragma once

#include <QString>

#include "window_words.h"

namespace texts {
// Each inline const is one object for the whole program, converted once from the UTF-8 words at
// static initialization, so every use shares the same QString.
inline const QString kWindowTitle = QString::fromUtf8(words::kWindowTitle);
inline const QString kRefresh = QString::fromUtf8(words::kRefresh);
inline const QString kCopy = QString::fromUtf8(words::kCopy);
inline const QString kCopyAll = QString::fromUtf8(words::kCopyAll);
inline const QString kSaveList = QString::fromUtf8(words::kSaveList);
inline const QString kSortBy = QString::fromUtf8(words::kSortBy);
inline const QString kKeepWatching = QString::fromUtf8(words::kKeepWatching);
inline const QString kOpenInventory = QString::fromUtf8(words::kOpenInventory);
inline const QString kCloseInventory = QString::fromUtf8(words::kCloseInventory);
inline const QString kOpenInventoryTitle = QString::fromUtf8(words::kOpenInventoryTitle);
// The hosts dialog's texts follow: its title, note, the field's hint and the add and remove
// buttons.
inline const QString kDiscoverThrough = QString::fromUtf8(words::kDiscoverThrough);
inline const QString kHostsTitle = QString::fromUtf8(words::kHostsTitle);
inline const QString kHostsNote = QString::fromUtf8(words::kHostsNote);
inline const QString kHostHint = QString::fromUtf8(words::kHostHint);
inline const QString kAddHost = QString::fromUtf8(words::kAddHost);
inline const QString kRemoveHost = QString::fromUtf8(words::kRemoveHost);
inline const QString kFind = QString::fromUtf8(words::kFind);
inline const QString kFindHint = QString::fromUtf8(words::kFindHint);
inline const QString kListName = QString::fromUtf8(words::kListName);
// After this title come the two texts that take a value: each %s of the shared words becomes Qt's
// %1, so QString::arg fills it, and a %s written twice would get the same value both times.
inline const QString kSaveTitle = QString::fromUtf8(words::kSaveTitle);
// %1: the reason.
inline const QString kSaveFailed =
    QString::fromUtf8(words::kSaveFailed).replace(QStringLiteral("%s"), QStringLiteral("%1"));
// %1: the file's name.
inline const QString kReplaceQuestion =
    QString::fromUtf8(words::kReplaceQuestion).replace(QStringLiteral("%s"), QStringLiteral("%1"));
}  // namespace texts
