// The checksum-file reader line by line, against md5sum -c's verdicts on the same file wherever
// md5sum reads the line the same way; and its bounds on what it is given to read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>

#include "digest/ChecksumFile.h"
#include "digest/ChecksumLine.h"
#include "digest/Xmd5.h"
#include "platform/core/Exceptions.h"
#include "tests/support/RecordingProgress.h"
#include "tests/support/ReferenceMd5.h"
#include "tests/support/TempDir.h"

namespace {

// The files the rows' lines name, by name and content.
struct Named {
  const char* name;
  const char* content;
};
constexpr Named kFiles[] = {{"a", "hello"},       {"b c ", "trailing"},
                            {"back\\slash", "q"}, {"n\nl", "newline"},
                            {"c\rr", "return"},   {"x\ny\rz\\w", "all three"},
                            {"sub/x", "in sub"},  {"locked", "unreadable for a user"}};

std::string Lower(std::string hex) {
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

// `pattern` with "{name}" replaced by the lower-case digest of that file's content and
// "{NAME}" (the name in upper case) by the upper-case one; "{wrong}" is a digest of none.
std::string Expand(std::string pattern) {
  for (const Named& file : kFiles) {
    std::string name = file.name, upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string hex = ReferenceMd5Hex(file.content);
    for (auto [key, value] : {std::pair{"{" + name + "}", Lower(hex)}, {"{" + upper + "}", hex}}) {
      for (size_t at; (at = pattern.find(key)) != std::string::npos;)
        pattern.replace(at, key.size(), value);
    }
  }
  for (size_t at; (at = pattern.find("{wrong}")) != std::string::npos;) {
    pattern.replace(at, 7, Lower(ReferenceMd5Hex("not any file's")));
  }
  return pattern;
}

struct Row {
  const char* label;
  std::string line;      // one line, with its break
  std::string verdicts;  // what the program says on standard output for this line
  size_t notUnderstood;  // 0 or 1
  bool md5sumAgrees;     // md5sum -c prints the same (false: md5sum reads it otherwise, or
                         // would block on it)
};

// A row as ctest's listing and a failure show it: its line, not its bytes.
void PrintTo(const Row& row, std::ostream* out) {
  *out << ::testing::PrintToString(row.line);
}

const bool kRoot = geteuid() == 0;

std::vector<Row> Rows() {
  return {
      {"TextForm", "{a}  a\n", "a: OK\n", 0, true},
      {"BinaryForm", "{a} *a\n", "a: OK\n", 0, true},
      {"UpperCaseHex", "{A}  a\n", "a: OK\n", 0, true},
      {"TabAfterTheHex", "{a}\t*a\n", "a: OK\n", 0, true},
      {"BlanksBeforeTheHex", "  {a}  a\n", "a: OK\n", 0, true},
      {"Crlf", "{a}  a\r\n", "a: OK\n", 0, true},
      {"NoFinalLineBreak", "{a}  a", "a: OK\n", 0, true},
      {"TrailingBlanksInTheName", "{b c }  b c \n", "b c : OK\n", 0, true},
      {"BackslashInAPlainName", "{back\\slash}  back\\slash\n", "back\\slash: OK\n", 0, true},
      {"EscapedBackslash", "\\{back\\slash}  back\\\\slash\n", "back\\slash: OK\n", 0, true},
      {"EscapedNewlineIsEscapedInTheVerdict", "\\{n\nl}  n\\nl\n", "\\n\\nl: OK\n", 0, true},
      {"EscapedCarriageReturn", "\\{c\rr}  c\\rr\n", "c\rr: OK\n", 0, true},
      {"EscapedNewlineReturnAndBackslash", "\\{x\ny\rz\\w}  x\\ny\\rz\\\\w\n",
       "\\x\\ny\\rz\\\\w: OK\n", 0, true},
      {"UnknownEscape", "\\{a}  \\a\n", "", 1, true},
      {"EscapeAtTheEnd", "\\{a}  a\\\n", "", 1, true},
      {"Bsd", "MD5 (a) = {a}\n", "a: OK\n", 0, true},
      {"BsdUpperCaseAndTight", "MD5(a)={A}\n", "a: OK\n", 0, true},
      {"BsdNameWithParenthesis", "MD5 (sub/x) = {sub/x}\n", "sub/x: OK\n", 0, true},
      {"BsdEscaped", "\\MD5 (back\\\\slash) = {back\\slash}\n", "back\\slash: OK\n", 0, true},
      {"BsdShortHex", "MD5 (a) = 5d41\n", "", 1, true},
      {"BsdTrailingText", "MD5 (a) = {a} x\n", "", 1, true},
      {"BsdTwoBlanks", "MD5  (a) = {a}\n", "", 1, true},
      {"SubfolderName", "{sub/x}  sub/x\n", "sub/x: OK\n", 0, true},
      {"Mismatch", "{wrong}  a\n", "a: FAILED\n", 0, true},
      {"MissingFile", "{a}  missing\n", "missing: FAILED open or read\n", 0, true},
      {"Folder", "{a}  d\n", "d: FAILED open or read\n", 0, true},
      {"UnreadableFile", "{locked}  locked\n",
       kRoot ? "locked: OK\n" : "locked: FAILED open or read\n", 0, true},
      // md5sum would block opening it; a drop refuses it without opening.
      {"Fifo", "{a}  fifo\n", "fifo: FAILED open or read\n", 0, false},
      {"Comment", "#{a}  a\n", "", 0, true},
      {"EmptyLine", "\n", "", 0, true},
      // md5sum counts these as improperly formatted; they are blank to a reader.
      {"BlanksOnly", "  \t \n", "", 0, false},
      {"ShortHex", "0123  a\n", "", 1, true},
      // md5sum takes this for BSD's reversed form, named " ".
      {"NoName", "{a}  \n", "", 1, false},
      {"NulInTheName", std::string("{a}  a\0b\n", 9), "", 1, false},
      {"NotAChecksumLine", "hello world\n", "", 1, true},
      // The results list's own line: md5sum takes the third blank as part of the name.
      {"ResultListLine", "{A}   a\n", "a: OK\n", 0, false},
      {"ResultListLineWithBlanksInThePath", "{B C }   b c \n", "b c : OK\n", 0, false},
      // BSD's reversed form (one blank) is not one of the forms read; md5sum takes it.
      {"OneBlankIsNotUnderstood", "{a} a\n", "", 1, false},
  };
}

// What the program does with a checksum file's listed files: digest each, in order.
std::string Verdicts(const ChecksumFile& file) {
  std::string out;
  for (const ListedFile& listed : file.listed) {
    XMD5 md5;
    HexDigestBuffer hex;
    RecordingProgress<> progress;
    try {
      md5.DigestFile(listed.path.c_str(), hex, progress);
      out += CheckVerdictLine(listed.name, listed.expected == hex ? "OK" : "FAILED");
    } catch (const Exception&) {
      out += CheckVerdictLine(listed.name, "FAILED open or read");
    }
  }
  return out;
}

std::string Md5sumCheck(const std::string& folder, const std::string& sumFile) {
  const std::string command = "cd '" + folder + "' && md5sum -c '" + sumFile + "' 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "popen failed";
  std::array<char, 4096> buffer;
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.append(buffer.data(), n);
  pclose(pipe);
  return out;
}

class ChecksumLines : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.path() / "sub");
    std::filesystem::create_directory(dir.path() / "d");
    for (const Named& file : kFiles) dir.Write(file.name, file.content);
    chmod((dir.path() / "locked").c_str(), 0);
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  }
  TempDir dir;
};

TEST_P(ChecksumLines, SaysWhatMd5sumSays) {
  const Row& row = GetParam();
  const std::string sumFile = dir.Write("MD5SUMS", Expand(row.line));
  const ChecksumFile file = ReadChecksumFile(sumFile);
  ASSERT_EQ(file.problem, ChecksumFileProblem::None);
  EXPECT_EQ(file.notUnderstood, row.notUnderstood);
  const std::string verdicts = Verdicts(file);
  EXPECT_EQ(verdicts, row.verdicts);
  if (row.md5sumAgrees) {
    EXPECT_EQ(Md5sumCheck(dir.path().string(), sumFile), verdicts);
  }
  for (const ListedFile& listed : file.listed) {
    EXPECT_EQ(listed.path, dir.path().string() + "/" + listed.name);
    EXPECT_EQ(listed.expected.size(), 32u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ChecksumLines, ::testing::ValuesIn(Rows()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(ChecksumFile, AllLinesInOneFileInTheFilesOrder) {
  TempDir dir;
  std::string lines;
  std::vector<std::string> names;
  size_t notUnderstood = 0;
  for (const Row& row : Rows()) {
    const std::string line = Expand(row.line);
    if (!line.ends_with('\n')) continue;
    lines += line;
    const ChecksumFile alone = ReadChecksumFile(dir.Write("alone", line));
    for (const ListedFile& listed : alone.listed) names.push_back(listed.name);
    notUnderstood += alone.notUnderstood;
  }
  const ChecksumFile file = ReadChecksumFile(dir.Write("sums.md5", lines));
  std::vector<std::string> listedNames;
  for (const ListedFile& listed : file.listed) listedNames.push_back(listed.name);
  EXPECT_EQ(listedNames, names);
  EXPECT_EQ(file.notUnderstood, notUnderstood);
  EXPECT_GT(names.size(), 20u);
}

TEST(ChecksumFile, RelativeNamesResolveAgainstItsFolderAbsoluteOnesStay) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "down");
  const std::string sums =
      dir.Write("down/MD5SUMS", Expand("{a}  a\n{a}  ../a\n{a}  /etc/hostname\n"));
  const std::string cwd = std::filesystem::current_path().string();
  // Given relative to the working directory, the checksum file's listed paths are still absolute.
  std::filesystem::current_path(dir.path());
  const ChecksumFile relative = ReadChecksumFile("./down/MD5SUMS");
  std::filesystem::current_path(cwd);
  const ChecksumFile absolute = ReadChecksumFile(sums);
  for (const ChecksumFile* file : {&relative, &absolute}) {
    ASSERT_EQ(file->listed.size(), 3u);
    EXPECT_EQ(file->listed[0].path, dir.path().string() + "/down/a");
    EXPECT_EQ(file->listed[1].path, dir.path().string() + "/down/../a");
    EXPECT_EQ(file->listed[2].path, "/etc/hostname");
    EXPECT_EQ(file->listed[1].name, "../a");
  }
}

TEST(ChecksumFile, NamesThatAreNotUtf8AreKeptByteForByte) {
  TempDir dir;
  const std::string gbk = "\xD6\xD0\xCE\xC4";  // "中文" in GBK
  dir.Write(gbk, "gbk");
  const ChecksumFile file =
      ReadChecksumFile(dir.Write("MD5SUMS", Lower(ReferenceMd5Hex("gbk")) + "  " + gbk + "\n"));
  ASSERT_EQ(file.listed.size(), 1u);
  EXPECT_EQ(file.listed[0].name, gbk);
  EXPECT_EQ(Verdicts(file), gbk + ": OK\n");
}

TEST(ChecksumFile, WhatIsNotARegularFileIsRefusedWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);  // opening it would block
  for (auto [path, problem] :
       {std::pair{(dir.path() / "fifo").string(), ChecksumFileProblem::NotRegularFile},
        {"/dev/zero", ChecksumFileProblem::NotRegularFile},
        {dir.path().string(), ChecksumFileProblem::Folder},
        {(dir.path() / "missing").string(), ChecksumFileProblem::Missing},
        {(dir.path() / "missing/below").string(), ChecksumFileProblem::Missing}}) {
    SCOPED_TRACE(path);
    const ChecksumFile file = ReadChecksumFile(path);
    EXPECT_EQ(file.problem, problem);
    EXPECT_TRUE(file.listed.empty());
  }
}

TEST(ChecksumFile, ALargerFileIsRefusedUnread) {
  TempDir dir;
  const std::string huge = dir.Write("huge.md5", "");
  // Sparse: 10 GB on no blocks.
  ASSERT_EQ(truncate(huge.c_str(), int64_t{10} * 1000 * 1000 * 1000), 0);
  EXPECT_EQ(ReadChecksumFile(huge).problem, ChecksumFileProblem::TooLarge);
  const std::string justOver = dir.Write("over.md5", "");
  ASSERT_EQ(truncate(justOver.c_str(), kMaxChecksumFileSize + 1), 0);
  EXPECT_EQ(ReadChecksumFile(justOver).problem, ChecksumFileProblem::TooLarge);
}

long PeakResidentKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(ChecksumFile, AHugeLineIsNotUnderstoodAndNotHeld) {
  TempDir dir;
  dir.Write("a", "hello");
  const std::string path = (dir.path() / "long.md5").string();
  {
    std::ofstream out(path, std::ios::binary);
    const std::string ok = Expand("{a}  a\n"), block(1000 * 1000, 'x');
    out << ok << Expand("{a}  ");
    for (int i = 0; i < 64; ++i) out << block;  // a name of 64 MB
    out << "\n" << ok;
  }
  const long before = PeakResidentKiB();
  const ChecksumFile file = ReadChecksumFile(path);
  EXPECT_EQ(file.problem, ChecksumFileProblem::None);
  EXPECT_EQ(file.listed.size(), 2u);
  EXPECT_EQ(file.notUnderstood, 1u);
  EXPECT_LT(PeakResidentKiB() - before, 16 * 1024) << "KiB more at the peak";
}

TEST(ChecksumFile, LinesUpToTheBoundAreReadOneMoreIsNot) {
  TempDir dir;
  const std::string hex = Expand("{a}");
  const std::string name(kMaxChecksumLineLength - 34, 'n');
  const std::string lines = hex + "  " + name + "\n" + hex + "  " + name + "\r\n" + hex + "  " +
                            name + "n\n" + hex + "  " + name + "n";
  const ChecksumFile file = ReadChecksumFile(dir.Write("MD5SUMS", lines));
  EXPECT_EQ(file.listed.size(), 2u);
  EXPECT_EQ(file.notUnderstood, 2u);
}

}  // namespace
