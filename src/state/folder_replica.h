#pragma once
// This device's replica of the signed-in account's folders: the last server revision seen, the
// folder list of that revision and the local list, merged three-way on every server answer.

#include "models/folder.h"

#include <QList>

struct FolderReplica {
    qint64 revision = 0;   // last server revision seen
    QList<Folder> base;    // the folder list of that revision
    QList<Folder> local;   // this device's folder list
    bool legacy = false;   // came from the single-account list of older versions
};
