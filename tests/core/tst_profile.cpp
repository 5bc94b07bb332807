// The private file a profile is stored in.

#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

void writePlain(const QString &path, const QByteArray &data, int mode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
    file.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QStringList entries(const QString &directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

class tst_profile : public QObject
{
    Q_OBJECT

private slots:
    void privateFile_data()
    {
        QTest::addColumn<int>("existingMode"); // -1: no file yet
        QTest::addColumn<int>("umask");

        QTest::newRow("new file") << -1 << 022;
        QTest::newRow("new file, umask 0") << -1 << 0;
        QTest::newRow("new file, umask 0277") << -1 << 0277;
        QTest::newRow("existing 0644 file") << 0644 << 022;
        QTest::newRow("existing 0600 file") << 0600 << 077;
    }
    void privateFile()
    {
        QFETCH(int, existingMode);
        QFETCH(int, umask);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("profile.json"));
        QFile old(path);
        if (existingMode >= 0) {
            writePlain(path, "old", existingMode);
            // Held open across the write: a replace by rename leaves this one the old content.
            QVERIFY(old.open(QIODevice::ReadOnly));
        }

        const QByteArray data = "{\n    \"settings\": {}\n}\n";
        const mode_t previous = ::umask(mode_t(umask));
        QString error;
        const bool written = writePrivateFile(path, data, &error);
        ::umask(previous);
        QVERIFY2(written, qPrintable(error));
        QCOMPARE(error, QString());
        QCOMPARE(filePermissions(path), 0600);
        QCOMPARE(readAll(path), data);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("profile.json")});
        if (old.isOpen())
            QCOMPARE(old.readAll(), QByteArray("old"));
    }

    void privateFileFailure_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("directory not writable") << "read-only directory";
        QTest::newRow("target is a directory") << "directory in the way";
        QTest::newRow("no such directory") << "missing directory";
    }
    void privateFileFailure()
    {
        QFETCH(QString, failure);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString old = dir.filePath(QStringLiteral("profile.json"));
        QString path = old;
        QStringList before;
        if (failure == QLatin1String("read-only directory")) {
            // Root ignores permissions: the write would succeed.
            if (::geteuid() == 0)
                QSKIP("running as root, which may write anywhere");
            writePlain(old, "old", 0644);
            QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        } else if (failure == QLatin1String("directory in the way")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("profile.json")));
            writePlain(dir.filePath(QStringLiteral("profile.json/inside")), "old", 0644);
        } else {
            path = dir.filePath(QStringLiteral("missing/profile.json"));
        }
        before = entries(dir.path());

        QString error;
        const bool written = writePrivateFile(path, "new", &error);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!written);
        QVERIFY(!error.isEmpty());
        // The old file as it was, and no temporary beside it.
        QCOMPARE(entries(dir.path()), before);
        if (failure == QLatin1String("read-only directory")) {
            QCOMPARE(readAll(old), QByteArray("old"));
            QCOMPARE(filePermissions(old), 0644);
        } else if (failure == QLatin1String("directory in the way")) {
            QCOMPARE(readAll(dir.filePath(QStringLiteral("profile.json/inside"))), QByteArray("old"));
        }
    }
};

QTEST_GUILESS_MAIN(tst_profile)
#include "tst_profile.moc"
