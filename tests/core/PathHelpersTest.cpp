/*
 * Checks the helpers that split paths, derive the names of working files and delete files. The
 * path cases are text in and text out, while the deletion tests work on real files in the home
 * folder.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "PathHelpers.h"
#include "Startup.h"
#include "TestHome.h"

TEST(PathHelpers, SplitAndDerive)
{
    // The folder keeps its closing slash. The extension starts after the last dot of the file
    // name, so the dot in "/cnc.d/part" does not count.
    struct Case { const char* path; const char* folder; const char* name; const char* ext; } cases[] = {
        {"/cnc/part.plt", "/cnc/", "part", "plt"},
        {"/cnc/a.b.c", "/cnc/", "a.b", "c"},
        {"/cnc.d/part", "/cnc.d/", "part", ""},
        {"part.NC", "", "part", "NC"},
        {"/home/Op/Jobs/Mixed Case.Tap", "/home/Op/Jobs/", "Mixed Case", "Tap"},
        {"/cnc/", "/cnc/", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.folder, c.folder) << c.path;
        EXPECT_EQ(p.name, c.name) << c.path;
        EXPECT_EQ(p.extension, c.ext) << c.path;
    }
}

TEST(PathHelpers, NamesOfWorkingFiles)
{
    // An extension may be given with or without its dot, and an empty one removes the dot too. The
    // suffix is put in as plain text, so "MAT/" turns the name into a folder and leaves ".CMD" as
    // the file name.
    struct Case { QString got; const char* want; } cases[] = {
        {ReplaceExtension("/cnc/part.plt", "LOG"), "/cnc/part.LOG"},
        {ReplaceExtension("/cnc/part", "LOG"), "/cnc/part.LOG"},
        {ReplaceExtension("/cnc/a.b.c", "KVI"), "/cnc/a.b.KVI"},
        {ReplaceExtension("/cnc/part.plt", ""), "/cnc/part"},
        {ReplaceExtension("/cnc/part.plt", ".PRO"), "/cnc/part.PRO"},
        {FileNameWithExtension("/cnc/part.plt", "NCF"), "part.NCF"},
        {ReplaceNameAndExtension("/cnc/part.plt", "TEACHIN", "PLT"), "/cnc/TEACHIN.PLT"},
        {ReplaceNameAndExtension("part.plt", "TEACHIN", "PLT"), "TEACHIN.PLT"},
        {AddNameSuffix("/home/op/KORVANT.EXE", "2", "KVI"), "/home/op/KORVANT2.KVI"},
        {AddNameSuffix("/home/op/KORVANT.EXE", "MAT/", "CMD"), "/home/op/KORVANTMAT/.CMD"},
        {MergePath("/cnc", "part", "KVW"), "/cnc/part.KVW"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(PathHelpers, SmallStringHelpers)
{
    EXPECT_EQ(IntToText(-42), "-42");
    EXPECT_TRUE(IsEmptyText(QString()));
    EXPECT_FALSE(IsEmptyText(" "));
    // An empty array still gives a valid, terminated C string.
    EXPECT_STREQ(TextCStr(QByteArray()), "");
    EXPECT_STREQ(TextCStr("abc"), "abc");
}

TEST_F(HomeTest, DeletesReadOnlyFilesThatAreThere)
{
    const QString path = home.file("KORVANT.TMP");
    // A missing file is reported as false.
    EXPECT_FALSE(DeleteFileIfReadable(path));
    WriteWholeFile(path, "job.nc\n");
    // Takes the write permission away; the deletion must succeed all the same.
    QFile::setPermissions(path, QFile::ReadOwner);
    EXPECT_TRUE(FileReadable(path));
    EXPECT_TRUE(DeleteFileIfReadable(path));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(FileReadable(path));
}

TEST_F(HomeTest, TempFileOfTheProgramIsDeleted)
{
    // The path belongs to the program's startup data, so it is put back at the end for later
    // tests.
    const QString saved = TheStartup().transferFilePath;
    TheStartup().transferFilePath = home.file("KORVANT.TMP");
    WriteWholeFile(TheStartup().transferFilePath, "/jobs/part.nc\n");
    DeleteTempFile();
    EXPECT_FALSE(QFile::exists(TheStartup().transferFilePath));
    DeleteTempFile(); // nothing there: nothing happens
    TheStartup().transferFilePath = saved;
}
