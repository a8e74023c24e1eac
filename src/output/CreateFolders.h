#pragma once

#include <QByteArray>
#include <QString>

class IFileSystem;

// Makes every folder along `path`, the path of a file, shortest first. True
// when the folder that is to hold the file stands afterwards; false, with
// the reason, when it could not be made or reached. A folder before it that
// fails (the empty prefix of an absolute path, a link along the way that is
// looked at again) is passed over: only the last one decides.
bool CreateFolders(const QByteArray& path, IFileSystem& fileSystem, QString* reason);
