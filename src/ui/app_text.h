// Texts the windows show; every message box carries the application title.
#pragma once

namespace zider::ui {

inline constexpr const char* kAppTitle = "Karvel II Zider 5";
inline constexpr const char* kCloseQuestion = "リストにデータが残っています。それでも終了しますか?";
inline constexpr const char* kClearQuestion = "全て削除してもよろしいですか？";
inline constexpr const char* kEmuEntry = "GameBoy";
inline constexpr const char* kUnreadableHeading = "次のファイルは読み込めませんでした。";
inline constexpr const char* kEditorFailed = "テキストエディタを起動できませんでした。";
// The progress window's phase label during the two passes of a drop import.
inline constexpr const char* kCheckingText = "ロムデータをチェック中...";
inline constexpr const char* kRenamingText = "リストデータと比較、変更中...";

}  // namespace zider::ui
