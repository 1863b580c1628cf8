/*
 * Compares the main window and the about box with their dialog templates, and checks the system
 * menu, tab order, list columns, icons and ways of closing. LoadTemplate reads a dialog resource
 * field by field through TemplateReader into a DialogTemplate. That description serves two checks:
 * ExpectItems compares it with values written out in the tests, and ExpectLiveControls compares it
 * with the child windows of a running dialog. A modal box blocks the call that opens it, so checks
 * on such a box are set up beforehand in a CIdleAction.
 */
#include "app/manifest_dlg.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/manifest_dlg_fixture.h"
#include "testing/dialog_driver.h"

namespace {

using testing_support::CIdleAction;
using testing_support::ClickButton;
using testing_support::MainDialogTest;
using testing_support::WindowText;

// A dialog template as the resource holds it (the extended form).
struct DialogTemplate {
    struct Item {
        std::wstring windowClass;  // predefined classes by name, whether named or numbered
        int id;
        std::wstring text;  // the text, or "#n" for a resource ordinal
        RECT dialogUnits;   // left, top, width, height
        DWORD style;
        DWORD exStyle;
    };
    DWORD style;
    DWORD exStyle;
    RECT dialogUnits;
    std::wstring caption;
    WORD pointSize;
    std::wstring font;
    std::vector<Item> items;
};

// Reads the fields of a template one after another. A field carries no tag, and its place depends
// on what came before it, so callers must read the fields in the order of the format, including
// those they drop.
class TemplateReader {
  public:
    explicit TemplateReader(const BYTE* data) : m_data(data) {}
    WORD Word() { return Read<WORD>(); }
    DWORD Dword() { return Read<DWORD>(); }
    short Short() { return Read<short>(); }
    // A text or an ordinal (0xFFFF followed by the number).
    std::wstring TextOrOrdinal() {
        // The first word decides: 0xFFFF announces a number in the next word, so 0xFFFF, 0x0080
        // becomes "#128". Peek leaves the offset alone, because otherwise that word is already the
        // first character of the text.
        if (Peek() == 0xFFFF) {
            Word();
            return L"#" + std::to_wstring(Word());
        }
        std::wstring text;
        // The closing zero is read as well, which leaves the offset on the next field. An empty
        // text is a single zero word.
        while (WORD c = Word()) {
            text += static_cast<wchar_t>(c);
        }
        return text;
    }
    // Rounds the offset, counted from the start of the template, up to a multiple of 4: 5, 6 and 7
    // become 8, and 8 stays 8.
    void AlignToDword() { m_offset = (m_offset + 3) & ~size_t{3}; }

  private:
    WORD Peek() const {
        WORD value;
        std::memcpy(&value, m_data + m_offset, sizeof value);
        return value;
    }
    template <typename T>
    T Read() {
        T value;
        std::memcpy(&value, m_data + m_offset, sizeof value);
        m_offset += sizeof value;
        return value;
    }
    const BYTE* m_data;
    size_t m_offset = 0;
};

// The name of a predefined window class that a template gives by number ("#128").
std::wstring PredefinedClassName(const std::wstring& windowClass) {
    // The order follows the numbers from 0x80 on, so the index is the number less 0x80: "#129" is
    // 0x81, index 1, Edit. A class given by name, such as SysListView32, is returned unchanged.
    const wchar_t* names[] = {L"Button", L"Edit", L"Static", L"ListBox", L"ScrollBar", L"ComboBox"};
    for (int i = 0; i < 6; ++i) {
        if (windowClass == L"#" + std::to_wstring(0x80 + i)) {
            return names[i];
        }
    }
    return windowClass;
}

DialogTemplate LoadTemplate(int id) {
    const HMODULE module = ::GetModuleHandleW(nullptr);
    const HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(id), RT_DIALOG);
    EXPECT_NE(found, nullptr);
    // The pointer leads into the loaded module and stays good as long as the module is loaded, so
    // nothing is freed.
    TemplateReader reader(static_cast<const BYTE*>(::LockResource(::LoadResource(module, found))));
    DialogTemplate dialog{};
    EXPECT_EQ(reader.Word(), 1);       // version
    EXPECT_EQ(reader.Word(), 0xFFFF);  // signature of the extended form
    reader.Dword();                    // help id
    dialog.exStyle = reader.Dword();
    dialog.style = reader.Dword();
    const WORD count = reader.Word();
    dialog.dialogUnits.left = reader.Short();
    dialog.dialogUnits.top = reader.Short();
    dialog.dialogUnits.right = reader.Short();
    dialog.dialogUnits.bottom = reader.Short();
    EXPECT_EQ(reader.TextOrOrdinal(), L"");  // menu
    EXPECT_EQ(reader.TextOrOrdinal(), L"");  // window class
    dialog.caption = reader.TextOrOrdinal();
    // The font fields are present only in a template with DS_SETFONT, which both dialogs here
    // have.
    dialog.pointSize = reader.Word();
    EXPECT_EQ(reader.Word(), 0);  // weight
    reader.Word();                // italic and character set
    dialog.font = reader.TextOrOrdinal();
    for (WORD i = 0; i < count; ++i) {
        // An item starts at a multiple of 4, while the texts before it can end at any even offset.
        // Without this step the fields would be read two bytes early in such a case.
        reader.AlignToDword();
        DialogTemplate::Item item{};
        reader.Dword();  // help id
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
        item.dialogUnits.left = reader.Short();
        item.dialogUnits.top = reader.Short();
        item.dialogUnits.right = reader.Short();
        item.dialogUnits.bottom = reader.Short();
        // The id takes 32 bits in the extended form. An IDC_STATIC of -1 is stored as 0xFFFFFFFF,
        // and the cast brings back -1.
        item.id = static_cast<int>(reader.Dword());
        item.windowClass = PredefinedClassName(reader.TextOrOrdinal());
        item.text = reader.TextOrOrdinal();
        // The loop relies on this 0: creation data would follow here and shift the items after it.
        EXPECT_EQ(reader.Word(), 0);  // no creation data
        dialog.items.push_back(item);
    }
    return dialog;
}

std::wstring ClassName(HWND window) {
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, static_cast<int>(std::size(name)));
    return name;
}

// The window's rectangle within `dialog`, and what the dialog manager makes of a rectangle
// in dialog units (left, top, width, height): origin and size are converted separately.
RECT RectIn(HWND dialog, HWND window) {
    // MapWindowPoints with a count of 2 takes the rectangle as its two corners and moves both from
    // screen to client coordinates.
    RECT rect;
    ::GetWindowRect(window, &rect);
    ::MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}
// MapDialogRect scales left and right by the horizontal unit and top and bottom by the vertical
// one, so a width held in right and a height held in bottom convert properly. Adding them to the
// origin afterwards gives the edges.
RECT FromDialogUnits(HWND dialog, RECT units) {
    ::MapDialogRect(dialog, &units);
    return {units.left, units.top, units.left + units.right, units.top + units.bottom};
}
// A rectangle as text, for comparing and printing.
std::string Text(const RECT& rect) {
    return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " +
           std::to_string(rect.right) + "," + std::to_string(rect.bottom);
}

// Checks that the dialog's live controls are the template's items, in template order:
// ids, texts (but for edit boxes), places (but for a static icon, which takes its icon's
// size) and whether they are enabled.
void ExpectLiveControls(HWND dialog, const DialogTemplate& layout) {
    // The dialog manager creates the controls in template order, and the sibling chain keeps that
    // order, so both can be walked in step.
    HWND child = ::GetWindow(dialog, GW_CHILD);
    for (const DialogTemplate::Item& item : layout.items) {
        ASSERT_NE(child, nullptr);
        SCOPED_TRACE(testing::Message() << "control " << item.id << " " << Text(item.dialogUnits));
        EXPECT_EQ(::GetDlgCtrlID(child), item.id);
        // SS_ICON is a value within the type bits, not a flag of its own, hence the mask. The
        // class has to be checked too: the same low bits mean something else on a button.
        const bool icon = (item.style & SS_TYPEMASK) == SS_ICON &&
                          ::lstrcmpiW(item.windowClass.c_str(), L"Static") == 0;
        // An edit box shows its member's text, not the template's.
        if (::lstrcmpiW(item.windowClass.c_str(), L"Edit") != 0 && !icon) {
            EXPECT_EQ(WindowText(child), item.text);
        }
        if (!icon) {
            EXPECT_EQ(Text(RectIn(dialog, child)), Text(FromDialogUnits(dialog, item.dialogUnits)));
        }
        EXPECT_EQ(::IsWindowEnabled(child) != FALSE, (item.style & WS_DISABLED) == 0);
        child = ::GetWindow(child, GW_HWNDNEXT);
    }
    EXPECT_EQ(child, nullptr) << "more controls than in the template";
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kShellFont = DS_SETFONT | DS_FIXEDSYS;
constexpr wchar_t kButton[] = L"Button";
constexpr wchar_t kEdit[] = L"Edit";
constexpr wchar_t kStatic[] = L"Static";

void ExpectItems(const DialogTemplate& layout, const std::vector<DialogTemplate::Item>& items) {
    // A mismatch has to end the function, because the loop indexes both vectors by the wanted
    // count.
    ASSERT_EQ(layout.items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const DialogTemplate::Item& actual = layout.items[i];
        const DialogTemplate::Item& wanted = items[i];
        SCOPED_TRACE(testing::Message() << "item " << i);
        // Window class names do not depend on case.
        EXPECT_EQ(::lstrcmpiW(actual.windowClass.c_str(), wanted.windowClass.c_str()), 0)
            << testing::PrintToString(actual.windowClass);
        EXPECT_EQ(actual.id, wanted.id);
        EXPECT_EQ(actual.text, wanted.text);
        EXPECT_EQ(Text(actual.dialogUnits), Text(wanted.dialogUnits));
        EXPECT_EQ(actual.style, wanted.style) << std::hex << actual.style;
        EXPECT_EQ(actual.exStyle, wanted.exStyle) << std::hex << actual.exStyle;
    }
}

TEST(DialogTemplateTest, MainDialogTemplateIsAsDesigned) {
    // The resource itself is compared with literal values, and no window is created. The order of
    // the items matters, since it is also the order in which Tab moves.
    const DialogTemplate layout = LoadTemplate(IDD_MAIN_DIALOG);
    EXPECT_EQ(layout.caption, L"服务器配置自动生成XML");
    EXPECT_EQ(Text(layout.dialogUnits), "0,0 383,255");
    EXPECT_EQ(layout.style,
              kShellFont | DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(layout.exStyle, DWORD{WS_EX_APPWINDOW});
    EXPECT_EQ(layout.pointSize, 9);
    EXPECT_EQ(layout.font, L"MS Shell Dlg");
    const DWORD button = kChild | WS_TABSTOP;
    ExpectItems(
        layout,
        {
            {kButton, IDOK, L"确定", {313, 226, 50, 16}, button | BS_DEFPUSHBUTTON, 0},
            {kButton,
             IDC_DEBUG_TEST,
             L"Debug测试",
             {254, 227, 50, 14},
             button | BS_DEFPUSHBUTTON,
             0},
            {L"SysListView32",
             IDC_FILE_LIST,
             L"",
             {14, 13, 354, 169},
             kChild | LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP,
             0},
            {kButton, IDC_STATIC, L"", {7, 198, 369, 50}, kChild | BS_GROUPBOX, 0},
            {kButton, IDC_STATIC, L"", {7, 3, 369, 190}, kChild | BS_GROUPBOX, 0},
            {kButton, IDC_ADD_FILES, L"添加文件", {18, 227, 50, 14}, button | WS_DISABLED, 0},
            {kButton, IDC_ADD_FOLDER, L"添加目录", {77, 227, 50, 14}, button, 0},
            {kButton, IDC_SAVE, L"保存文件", {136, 227, 50, 14}, button, 0},
            {kButton, IDC_DELETE_SELECTED, L"删除选中", {195, 227, 50, 14}, button, 0},
            {kStatic, IDC_STATIC, L"更新URL：", {14, 211, 34, 8}, kChild | SS_LEFT | WS_GROUP, 0},
            {kEdit,
             IDC_UPDATE_URL,
             L"",
             {50, 208, 258, 14},
             kChild | ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_DISABLED,
             0},
        });
}

TEST(DialogTemplateTest, AboutBoxTemplateIsAsDesigned) {
    const DialogTemplate layout = LoadTemplate(IDD_ABOUT_DIALOG);
    EXPECT_EQ(layout.caption, L"关于 Tarnvel");
    EXPECT_EQ(Text(layout.dialogUnits), "0,0 235,55");
    EXPECT_EQ(layout.style, kShellFont | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(layout.exStyle, 0u);
    EXPECT_EQ(layout.pointSize, 9);
    EXPECT_EQ(layout.font, L"MS Shell Dlg");
    ExpectItems(layout, {
                            {kStatic, IDC_STATIC, L"#128", {11, 17, 20, 20}, kChild | SS_ICON, 0},
                            {kStatic,
                             IDC_STATIC,
                             L"Tarnvel Version 1.0",
                             {40, 10, 119, 8},
                             kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP,
                             0},
                            {kStatic,
                             IDC_STATIC,
                             L"游戏更新清单生成工具",
                             {40, 25, 119, 8},
                             kChild | SS_LEFT | WS_GROUP,
                             0},
                            {kButton,
                             IDOK,
                             L"确定",
                             {178, 7, 50, 16},
                             kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP,
                             0},
                        });
}

TEST_F(MainDialogTest, WindowAndControlsAreTheTemplates) {
    const DialogTemplate layout = LoadTemplate(IDD_MAIN_DIALOG);
    RunMainDialog([&](CManifestDlg&, HWND window) {
        EXPECT_EQ(WindowText(window), layout.caption);
        RECT client;
        ::GetClientRect(window, &client);
        // The size in a template is that of the client area, without caption and frame, so it is
        // the client rectangle that must match.
        EXPECT_EQ(Text(client), Text(FromDialogUnits(window, layout.dialogUnits)));
        // No minimise or maximise box, no sizing border, a taskbar button.
        EXPECT_EQ(static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)) &
                      (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME),
                  0u);
        EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW);
        ExpectLiveControls(window, layout);
        EXPECT_EQ(ClassName(::GetDlgItem(window, IDC_FILE_LIST)), WC_LISTVIEWW);
        // The URL box shows the loaded URL: "default" without a settings file.
        EXPECT_EQ(WindowText(::GetDlgItem(window, IDC_UPDATE_URL)), L"default");
    });
}

TEST_F(MainDialogTest, FocusStartsOnOkAndTabVisitsTheEnabledControlsInTemplateOrder) {
    RunMainDialog([](CManifestDlg&, HWND window) {
        EXPECT_EQ(::GetFocus(), ::GetDlgItem(window, IDOK));
        std::vector<int> order;
        HWND control = ::GetDlgItem(window, IDOK);
        // GetNextDlgTabItem goes round in a circle, so the walk ends when it is back at OK. The
        // limit of 20 ends it if that does not happen, for instance because OK cannot be reached.
        do {
            order.push_back(::GetDlgCtrlID(control));
            control = ::GetNextDlgTabItem(window, control, FALSE);
        } while (control && control != ::GetDlgItem(window, IDOK) && order.size() < 20);
        // The button for adding files and the URL box are missing because the template disables
        // them; the static text and the group boxes have no tab stop.
        EXPECT_EQ(order, (std::vector<int>{IDOK, IDC_DEBUG_TEST, IDC_FILE_LIST, IDC_ADD_FOLDER,
                                           IDC_SAVE, IDC_DELETE_SELECTED}));
    });
}

TEST_F(MainDialogTest, ListHasSixLeftAlignedColumnsFullRowSelectionAndNoRows) {
    RunMainDialog([](CManifestDlg&, HWND window) {
        const HWND list = ::GetDlgItem(window, IDC_FILE_LIST);
        EXPECT_EQ(ListView_GetExtendedListViewStyle(list), DWORD{LVS_EX_FULLROWSELECT});
        EXPECT_EQ(ListView_GetItemCount(list), 0);
        EXPECT_EQ(Header_GetItemCount(ListView_GetHeader(list)), 6);
        struct Column {
            const wchar_t* heading;
            int width;
        };
        const Column columns[] = {{L"序号", 40}, {L"文件MD5", 180}, {L"文件版本", 80},
                                  {L"长度", 80}, {L"文件名", 200},  {L"文件路径", 800}};
        int index = 0;
        for (const Column& expected : columns) {
            wchar_t heading[64] = {};
            LVCOLUMNW column{};
            column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
            column.pszText = heading;
            column.cchTextMax = static_cast<int>(std::size(heading));
            ASSERT_TRUE(ListView_GetColumn(list, index, &column)) << index;
            EXPECT_STREQ(heading, expected.heading);
            EXPECT_EQ(column.cx, expected.width);
            // LVCFMT_LEFT is 0 and cannot be tested as a bit, so the alignment bits are singled
            // out and compared.
            EXPECT_EQ(column.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
            ++index;
        }
    });
}

TEST_F(MainDialogTest, WindowAndDragIconsAreTheApplicationIcon) {
    RunMainDialog([](CManifestDlg& dlg, HWND window) {
        // Without this check a dialog with no icon could pass: a null handle equals the 0 that
        // WM_GETICON returns when there is none.
        ASSERT_NE(dlg.m_hIcon, nullptr);
        EXPECT_EQ(::SendMessageW(window, WM_GETICON, ICON_BIG, 0),
                  reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(window, WM_GETICON, ICON_SMALL, 0),
                  reinterpret_cast<LRESULT>(dlg.m_hIcon));
        EXPECT_EQ(::SendMessageW(window, WM_QUERYDRAGICON, 0, 0),
                  reinterpret_cast<LRESULT>(dlg.m_hIcon));
    });
}

TEST_F(MainDialogTest, SystemMenuEndsWithASeparatorAndTheAboutItem) {
    RunMainDialog([](CManifestDlg&, HWND window) {
        // FALSE asks for the window's own copy of the menu, which holds the added items; TRUE
        // would put the standard menu back.
        const HMENU menu = ::GetSystemMenu(window, FALSE);
        ASSERT_NE(menu, nullptr);
        const int count = ::GetMenuItemCount(menu);
        ASSERT_GE(count, 2);
        MENUITEMINFOW separator{};
        separator.cbSize = sizeof separator;
        separator.fMask = MIIM_FTYPE;
        ASSERT_TRUE(::GetMenuItemInfoW(menu, count - 2, TRUE, &separator));
        EXPECT_TRUE(separator.fType & MFT_SEPARATOR);
        EXPECT_EQ(::GetMenuItemID(menu, count - 1), UINT{IDM_ABOUT});
        wchar_t text[64] = {};
        ::GetMenuStringW(menu, count - 1, text, static_cast<int>(std::size(text)), MF_BYPOSITION);
        EXPECT_STREQ(text, L"关于 Tarnvel(&A)...");
    });
}

// Sends the system command `id` and returns the caption of the window that it opened
// modally, closing it; empty when none opened.
std::wstring OpenedBySystemCommand(HWND window, UINT id, HWND* owner = nullptr) {
    std::wstring caption;
    // Set up before the command is sent, because SendMessageW returns only after a modal box has
    // closed. The action runs while the box is open and closes it. If no box opens, the caption
    // stays empty.
    const CIdleAction closeIt([&] {
        const HWND opened = ::GetActiveWindow();
        caption = WindowText(opened);
        if (owner) {
            *owner = ::GetWindow(opened, GW_OWNER);
        }
        EXPECT_FALSE(::IsWindowEnabled(window));
        ClickButton(opened, IDOK);
    });
    ::SendMessageW(window, WM_SYSCOMMAND, id, 0);
    return caption;
}

TEST_F(MainDialogTest, SystemCommandsWithTheAboutIdInTheirHighBitsOpenTheAboutBox) {
    RunMainDialog([](CManifestDlg&, HWND window) {
        // The low four bits of a system command belong to Windows and have to be masked off before
        // the comparison: 0x001F & 0xFFF0 is 0x0010, so all sixteen values open the box.
        for (UINT id = 0x0010; id <= 0x001F; ++id) {
            HWND owner = nullptr;
            EXPECT_EQ(OpenedBySystemCommand(window, id, &owner), L"关于 Tarnvel") << id;
            EXPECT_EQ(owner, window);
            EXPECT_TRUE(::IsWindowEnabled(window));
        }
        // These stay different after the mask: 0x000F gives 0x0000, and 0x0020 stays as it is.
        // 0x0110 and 0x1010 differ from 0x0010 only in higher bits, so a comparison of the low
        // byte alone would let them through.
        for (UINT id : {0x000Fu, 0x0020u, 0x0110u, 0x1010u}) {
            EXPECT_EQ(OpenedBySystemCommand(window, id), L"") << id;
        }
        EXPECT_TRUE(::IsWindow(window));
    });
}

TEST_F(MainDialogTest, AboutBoxShowsItsTemplateOverTheMainWindow) {
    const DialogTemplate layout = LoadTemplate(IDD_ABOUT_DIALOG);
    RunMainDialog([&](CManifestDlg&, HWND window) {
        const CIdleAction inspect([&] {
            const HWND about = ::GetActiveWindow();
            EXPECT_EQ(WindowText(about), layout.caption);
            RECT client;
            ::GetClientRect(about, &client);
            EXPECT_EQ(Text(client), Text(FromDialogUnits(about, layout.dialogUnits)));
            EXPECT_EQ(::GetWindow(about, GW_OWNER), window);
            ExpectLiveControls(about, layout);
            // The icon is the first item of the template, hence the first child. A static control
            // answers STM_GETICON with 0 when it has no icon, so the check below shows that the
            // icon was loaded.
            const HWND icon = ::GetWindow(about, GW_CHILD);
            EXPECT_NE(::SendMessageW(icon, STM_GETICON, 0, 0), 0);
            ClickButton(about, IDOK);
        });
        ::SendMessageW(window, WM_SYSCOMMAND, IDM_ABOUT, 0);
        // The checks live in the action. If the box did not open they would not run, and without
        // this line the test would pass.
        EXPECT_TRUE(inspect.HasRun());
    });
}

TEST_F(MainDialogTest, ClosingWritesNothing) {
    const std::function<void(HWND)> closers[] = {
        [](HWND window) { ClickButton(window, IDOK); },
        [](HWND window) { ClickButton(window, IDCANCEL); },
        [](HWND window) { ::SendMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    // Closing through the system menu ends the dialog as Cancel does, so the second and third
    // results are the same.
    const INT_PTR results[] = {IDOK, IDCANCEL, IDCANCEL};
    for (size_t i = 0; i < std::size(closers); ++i) {
        testing_support::TempTree update;
        update.WriteFile(L"a.txt", "a");
        const INT_PTR result = RunMainDialog([&](CManifestDlg&, HWND window) {
            // The addition gives the dialog something it could save, but it also stores the
            // settings. That file is removed right away, so that one found afterwards could only
            // come from closing.
            AddFolder(window, update.Root());
            ::DeleteFileW(SettingsPath().c_str());
            closers[i](window);
        });
        EXPECT_EQ(result, results[i]);
        EXPECT_FALSE(SettingsExist());
        EXPECT_TRUE(WorkDirFiles().empty());
    }
}

}  // namespace
