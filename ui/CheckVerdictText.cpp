#include "ui/CheckVerdictText.h"

#include <algorithm>

#include "platform/narrowtext/NarrowText.h"

namespace {

std::string Utf8(const char* text) {
  return narrow::FromUtf8(text);
}

std::string ProblemText(ChecksumFileProblem problem) {
  switch (problem) {
    case ChecksumFileProblem::Missing:
      return Utf8("不存在");
    case ChecksumFileProblem::Folder:
      return Utf8("是文件夹");
    case ChecksumFileProblem::NotRegularFile:
      return Utf8("不是普通文件");
    case ChecksumFileProblem::TooLarge:
      return Utf8("大于 ") + std::to_string(kMaxChecksumFileSize >> 20) + " MiB";
    case ChecksumFileProblem::None:
    case ChecksumFileProblem::Unreadable:
      break;
  }
  return Utf8("无法读取");
}

class Composer {
 public:
  Composer(size_t nameLines, const std::function<std::string(const std::string&)>& shown)
      : budget_(nameLines), shown_(shown) {}

  void Count(const char* what, size_t count, const char* unit) {
    text_ += Utf8(what) + std::to_string(count) + " " + Utf8(unit) + "\n";
  }
  // The names, within what is left of the budget; `total` of them in all. `suffixes`, where
  // given, follow the names as they are, never cut.
  void Names(const std::vector<std::string>& names, size_t total,
             const std::vector<std::string>& suffixes = {}) {
    const size_t shown = std::min({names.size(), total, budget_});
    for (size_t i = 0; i < shown; ++i) {
      text_ += "    " + shown_(names[i]) + (i < suffixes.size() ? suffixes[i] : "") + "\n";
    }
    budget_ -= shown;
    if (shown < total)
      text_ += "    " + Utf8("……另有 ") + std::to_string(total - shown) + Utf8(" 个") + "\n";
  }
  void Named(const char* what, const NamedCount& named) {
    if (named.count == 0) return;
    Count(what, named.count, "个文件");
    Names(named.names, named.count);
  }
  std::string Text() {
    if (!text_.empty()) text_.pop_back();  // no line break after the last line
    return text_;
  }

 private:
  size_t budget_;
  const std::function<std::string(const std::string&)>& shown_;
  std::string text_;
};

}  // namespace

std::string CheckVerdictCaption(const CheckVerdict& verdict) {
  return Utf8(verdict.AllMatched() ? "校验结果：√" : "校验结果：×");
}

std::string CheckVerdictText(const CheckVerdict& verdict, size_t nameLines,
                             const std::function<std::string(const std::string&)>& shown) {
  Composer text(nameLines, shown);
  text.Count("MD5值相符：", verdict.matched, "个文件");
  text.Named("MD5值不相符：", verdict.differ);
  text.Named("无法读取：", verdict.unreadable);
  text.Named("未找到：", verdict.notFound);
  if (verdict.notUnderstood > 0) text.Count("无法识别的行：", verdict.notUnderstood, "行");
  if (!verdict.refused.empty()) {
    text.Count("无法读取的校验文件：", verdict.refused.size(), "个");
    std::vector<std::string> paths, reasons;
    for (const RefusedChecksumFile& file : verdict.refused) {
      paths.push_back(file.path);
      reasons.push_back(Utf8("（") + ProblemText(file.problem) + Utf8("）"));
    }
    text.Names(paths, paths.size(), reasons);
  }
  return text.Text();
}
