#include "formats/fcitx5.h"

namespace ombrix::formats {

ExportText Fcitx5Table(ExportRows& rows) {
    ExportText out;
    out.reserve(rows.Room(kMostRowBytes));
    Append(out, std::string("KeyCode=") + kAllKeys + "\nLength=5\n[Data]\n");
    AppendKeyedRows(out, rows, ' ');
    return out;
}

std::string Fcitx5Icon(const std::string& id) { return "ombrix-" + id + "-fcitx5"; }

std::string Fcitx5Conf(const TableName& name) {
    // The table's order is the order to offer the candidates in: a code's own
    // candidates first, then those of the longer codes it starts. (With
    // ExactMatch fcitx5-table commits a first key that is no code of its
    // own, so the codes that start with , . ' [ ] could not be typed.)
    // Pages of ten, chosen with 0 to 9 (fcitx5's page of five would leave
    // 5 to 9 doing nothing), paged with Page_Down and Page_Up only: "," and
    // "." are letters of the codes. Nothing moves a candidate: no learning,
    // no order by the characters typed before, no language model. "`" and
    // a reading in pinyin offer the characters of that reading, each with
    // its code beside it in the candidate window.
    return "[InputMethod]\n"
           "Name=" +
           name.shown +
           "\n"
           "Icon=" +
           Fcitx5Icon(name.id) +
           "\n"
           "Label=嘸\n"
           "LangCode=zh_TW\n"
           "Addon=table\n"
           "Configurable=True\n"
           "\n"
           "[Table]\n"
           "File=table/" +
           name.id +
           ".main.dict\n"
           "OrderPolicy=No\n"
           "ExactMatch=False\n"
           "AutoSelect=False\n"
           "NoMatchAutoSelectLength=0\n"
           "Learning=False\n"
           "UseContextRelatedOrder=False\n"
           "UseSystemLanguageModel=False\n"
           "IgnorePunc=True\n"
           "PinyinKey=grave\n"
           "PageSize=10\n"
           "\n"
           "[Table/PrevPage]\n"
           "0=Page_Up\n"
           "\n"
           "[Table/NextPage]\n"
           "0=Page_Down\n"
           "\n"
           "[Table/Selection]\n"
           "0=0\n1=1\n2=2\n3=3\n4=4\n5=5\n6=6\n7=7\n8=8\n9=9\n";
}

}  // namespace ombrix::formats
