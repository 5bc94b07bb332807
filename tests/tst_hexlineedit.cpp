// SPDX-License-Identifier: GPL-3.0-or-later

// The hex key editor driven by real key events and the real clipboard: the
// key rules in order, the checked paste (from the keyboard, the context menu or
// a drop), texts set by the protocol code, and the keys and events it leaves alone.

#include "qhexlineedit.h"
#include "settingssandbox.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QtTest>

namespace {

// Receives whatever key the editor ignores (the modifier keys themselves aside).
class KeyRecorder : public QWidget
{
public:
    // Keys in order of arrival, so that a test can compare the whole list and notice a key that is
    // missing, doubled or out of order.
    QList<int> keys;

protected:
    // Qt offers a key press to the parent widget when the focused child leaves it ignored. The
    // editor's parent therefore sees just the keys the editor refused, and an empty list means
    // that it took them all.
    void keyPressEvent(QKeyEvent *event) override
    {
        const int key = event->key();
        // QTest::keyClick() with a modifier also sends a press of the modifier key itself. Without
        // this filter a refused Shift+1 would record two keys and no longer match the single key
        // the tables expect.
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys << key;
        event->accept();
    }
};

// A point in the editor where a click or a drop lands at text position pos.
QPoint pointAt(QLineEdit *edit, int pos)
{
    // The text is centred and its width depends on the font, so the place is searched for, one
    // pixel at a time from the left at half height. The first x that maps to pos wins; for
    // position 0 that is the left margin itself.
    for (int x = 0; x < edit->width(); ++x) {
        const QPoint point(x, edit->height() / 2);
        if (edit->cursorPositionAt(point) == pos)
            return point;
    }
    // No pixel maps to pos. The point lies outside the editor, so a caller can detect it with
    // rect().contains(), as otherPastesAreChecked() does.
    return QPoint(-1, -1);
}

// A length of 0 means a plain cursor. With a selection the cursor ends up behind it: cursor 2 and
// length 4 select positions 2 to 5 and leave the cursor at 6.
void setCursorOrSelection(QLineEdit *edit, int cursor, int selectionLength)
{
    if (selectionLength > 0)
        edit->setSelection(cursor, selectionLength);
    else
        edit->setCursorPosition(cursor);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, and init() and cleanup()
// around each data row. No row thus sees the text, cursor, selection or recorded keys of another.
// A slot ending in _data fills the table for the slot of the same name.
class tst_hexlineedit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void construction();
    void byteCountAndFillByte_data();
    void byteCountAndFillByte();
    void keys_data();
    void keys();
    void typingASequence();
    void paste_data();
    void paste();
    void copyStillWorksPastTheEnd();
    void typingUpAfterClear();
    void protocolTextsAreShownUnchanged();
    void widthHoldsEveryDigit_data();
    void widthHoldsEveryDigit();
    void noInputMethod();
    void noMiddleButtonPaste();
    void otherPastesAreChecked_data();
    void otherPastesAreChecked();
    void dragsOfferCheckedCopiesOnly_data();
    void dragsOfferCheckedCopiesOnly();

private:
    // Owns the editor as its Qt parent and collects the keys it refuses. Both are made anew by
    // init().
    KeyRecorder *parent = nullptr;
    // A child of parent, destroyed along with it; it must not be deleted separately.
    QHexLineEdit *edit = nullptr;
};

void tst_hexlineedit::initTestCase()
{
    enterSettingsSandbox();
}

void tst_hexlineedit::init()
{
    parent = new KeyRecorder;
    edit = new QHexLineEdit(parent);
    // The widgets are not shown in most tests, so no layout gives them a size. pointAt() and the
    // mouse clicks need a real width to work with.
    parent->resize(300, 40);
    edit->setGeometry(0, 0, 300, 40);
    // The clipboard belongs to the whole session and outlives the editor. Text left by an earlier
    // row could otherwise satisfy a copy test or be pasted by accident.
    QApplication::clipboard()->clear();
}

void tst_hexlineedit::cleanup()
{
    // Deleting the parent deletes the editor with it, hence the single delete for two pointers.
    delete parent;
    parent = nullptr;
    edit = nullptr;
}

void tst_hexlineedit::construction()
{
    // A new editor holds four bytes of 0xFF, which makes eight digits. Many tables below rely on
    // this length of 8 as the limit for typing and pasting.
    QCOMPARE(edit->text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit->parentWidget(), parent);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QCOMPARE(edit->font().family(), fixed.family());
    QCOMPARE(edit->font().pointSizeF(), fixed.pointSizeF());
    QCOMPARE(edit->alignment(), Qt::AlignCenter);
    // The key handler alone keeps the text in shape.
    QCOMPARE(edit->maxLength(), QLineEdit().maxLength());
    // An input mask would also filter what setText() stores, as a smaller maximum length would cut
    // it. Either would break the promise checked in protocolTextsAreShownUnchanged().
    QVERIFY(!edit->validator());
    QVERIFY(edit->inputMask().isEmpty());
}

// The text is the fill byte as two upper-case digits, repeated byteCount times. The fill digit is
// the low half of that byte, the single character that erasing puts back.
void tst_hexlineedit::byteCountAndFillByte_data()
{
    QTest::addColumn<int>("byteCount");
    QTest::addColumn<int>("fillByte");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fillDigit");

    QTest::newRow("6 bytes") << 6 << 0xFF << "FFFFFFFFFFFF"
                             << "F";
    QTest::newRow("16 bytes") << 16 << 0xFF << QString(32, QLatin1Char('F')) << "F";
    QTest::newRow("1 byte") << 1 << 0xFF << "FF"
                            << "F";
    // A count of zero, like the negative one below, gives an empty text and not a leftover of the
    // previous length.
    QTest::newRow("no bytes") << 0 << 0xFF << ""
                              << "";
    QTest::newRow("negative") << -3 << 0xFF << ""
                              << "";
    QTest::newRow("fill 0x00") << 2 << 0x00 << "0000"
                               << "0";
    // The two halves of the byte differ here, which shows which of them erasing uses: Backspace at
    // position 1 turns the leading 0 of 0A0A into A.
    QTest::newRow("fill 0x0a") << 2 << 0x0A << "0A0A"
                               << "A";
    QTest::newRow("fill 0x35") << 3 << 0x35 << "353535"
                               << "5";
    QTest::newRow("fill 0xc9") << 2 << 0xC9 << "C9C9"
                               << "9";
}

void tst_hexlineedit::byteCountAndFillByte()
{
    QFETCH(int, byteCount);
    QFETCH(int, fillByte);
    QFETCH(QString, text);
    QFETCH(QString, fillDigit);

    edit->setFillByte(quint8(fillByte));
    // The text is compared once both values are set, so the row does not depend on what
    // setFillByte() alone does to a text already there.
    edit->setByteCount(byteCount);
    QCOMPARE(edit->text(), text);
    // An unrelated text goes in first, so that resetText() has to rebuild the expected one from
    // the stored count and fill byte.
    edit->setText(QStringLiteral("12345678"));
    edit->resetText();
    QCOMPARE(edit->text(), text);
    // With no bytes there is no position to erase, and the remaining steps would have nothing to
    // act on.
    if (text.isEmpty())
        return;
    // Erasing puts the digit of the low four bits back.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text().left(1), fillDigit);
    // Backspace has moved the cursor to 0. It goes back to 1 so that Delete works on the second
    // character, which even the one-byte row has.
    edit->setCursorPosition(1);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text().mid(1, 1), fillDigit);
}

// A row gives the start state, one key press and the result. passedOn says that the editor ignored
// the key, so the parent must have received it. A selectionLength of 0 means a plain cursor.
void tst_hexlineedit::keys_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<bool>("passedOn");

    const QString fresh = QStringLiteral("FFFFFFFF");
    // Eight different characters, so that a replacement at the wrong position shows. In the all-F
    // text an erased digit would look like one never touched.
    const QString digits = QStringLiteral("12345678");
    const int none = Qt::NoModifier;
    const int shift = Qt::ShiftModifier;
    const int control = Qt::ControlModifier;
    // Qt sets this flag for keys of the numeric pad. It is the one modifier that digits may carry.
    const int keypad = Qt::KeypadModifier;

    // Rule 7: digits, with no modifier but the keypad's.
    QTest::newRow("digit") << fresh << 0 << 0 << int(Qt::Key_1) << none << "1FFFFFFF" << 1 << false;
    // Typing replaces and does not insert: position 5 becomes 0, the length stays 8 and the cursor
    // steps to 6.
    QTest::newRow("digit in the middle") << fresh << 5 << 0 << int(Qt::Key_0) << none << "FFFFF0FF" << 6 << false;
    QTest::newRow("last position") << fresh << 7 << 0 << int(Qt::Key_9) << none << "FFFFFFF9" << 8 << false;
    QTest::newRow("keypad digit") << fresh << 2 << 0 << int(Qt::Key_7) << keypad << "FF7FFFFF" << 3 << false;
    QTest::newRow("shift digit") << fresh << 0 << 0 << int(Qt::Key_1) << shift << fresh << 0 << true;
    QTest::newRow("control digit") << fresh << 0 << 0 << int(Qt::Key_1) << control << fresh << 0 << true;
    // The keypad flag does not excuse a second modifier, so the combination is refused like Shift
    // alone.
    QTest::newRow("keypad shift digit") << fresh << 0 << 0 << int(Qt::Key_1) << (keypad | shift) << fresh << 0 << true;
    // Rule 8: letters A-F with no modifier at all, always upper case.
    QTest::newRow("letter") << fresh << 1 << 0 << int(Qt::Key_A) << none << "FAFFFFFF" << 2 << false;
    QTest::newRow("letter over a digit") << digits << 3 << 0 << int(Qt::Key_E) << none << "123E5678" << 4 << false;
    // Shift is refused although the letter is stored in upper case anyway; a plain B is the way to
    // enter it.
    QTest::newRow("shift letter") << fresh << 3 << 0 << int(Qt::Key_B) << shift << fresh << 3 << true;
    // The keypad exception holds for digits and not for letters.
    QTest::newRow("keypad letter") << fresh << 3 << 0 << int(Qt::Key_B) << keypad << fresh << 3 << true;
    QTest::newRow("letter G") << fresh << 0 << 0 << int(Qt::Key_G) << none << fresh << 0 << true;
    QTest::newRow("space") << fresh << 0 << 0 << int(Qt::Key_Space) << none << fresh << 0 << true;
    // A selection: only its first character is replaced, and it is gone.
    QTest::newRow("digit over a selection") << fresh << 2 << 4 << int(Qt::Key_7) << none << "FF7FFFFF" << 3 << false;
    // Rule 4: Backspace puts the fill digit before the position back.
    QTest::newRow("backspace") << digits << 3 << 0 << int(Qt::Key_Backspace) << none << "12F45678" << 2 << false;
    // Nothing lies before position 0, so the key is left to the parent and the text stays.
    QTest::newRow("backspace at 0") << digits << 0 << 0 << int(Qt::Key_Backspace) << none << digits << 0 << true;
    // Erasing backwards is decided before the length limit applies. At position 8 of 8, where
    // typing is refused, Backspace still restores position 7.
    QTest::newRow("backspace at the end")
        << digits << 8 << 0 << int(Qt::Key_Backspace) << none << "1234567F" << 7 << false;
    QTest::newRow("backspace with modifiers")
        << digits << 3 << 0 << int(Qt::Key_Backspace) << control << "12F45678" << 2 << false;
    // The selection covers positions 2 to 4 and the rule counts from its start. Position 1 gets
    // the fill digit and the selected characters themselves survive.
    QTest::newRow("backspace on a selection")
        << digits << 2 << 3 << int(Qt::Key_Backspace) << none << "1F345678" << 1 << false;
    // Rule 6: Delete puts the fill digit at the position.
    QTest::newRow("delete") << digits << 0 << 0 << int(Qt::Key_Delete) << none << "F2345678" << 1 << false;
    // Shift+Delete is Cut in a plain line edit. Here it is an ordinary Delete: position 4 becomes
    // F and the cursor moves to 5.
    QTest::newRow("shift delete") << digits << 4 << 0 << int(Qt::Key_Delete) << shift << "1234F678" << 5 << false;
    // Rule 5: nothing is typed or erased forward past the key's length.
    QTest::newRow("digit at the end") << digits << 8 << 0 << int(Qt::Key_1) << none << digits << 8 << true;
    QTest::newRow("letter at the end") << digits << 8 << 0 << int(Qt::Key_A) << none << digits << 8 << true;
    QTest::newRow("delete at the end") << digits << 8 << 0 << int(Qt::Key_Delete) << none << digits << 8 << true;
    // Rule 2: cursor movement is the line edit's own.
    QTest::newRow("left") << digits << 3 << 0 << int(Qt::Key_Left) << none << digits << 2 << false;
    QTest::newRow("right") << digits << 3 << 0 << int(Qt::Key_Right) << none << digits << 4 << false;
    QTest::newRow("home") << digits << 3 << 0 << int(Qt::Key_Home) << none << digits << 0 << false;
    QTest::newRow("end") << digits << 3 << 0 << int(Qt::Key_End) << none << digits << 8 << false;
    QTest::newRow("left at the end") << digits << 8 << 0 << int(Qt::Key_Left) << none << digits << 7 << false;
    // Keys the editor leaves to its parent.
    QTest::newRow("enter") << digits << 3 << 0 << int(Qt::Key_Return) << none << digits << 3 << true;
    // Return and Enter are separate key codes in Qt; the second usually comes with the keypad
    // flag, so both are covered.
    QTest::newRow("keypad enter") << digits << 3 << 0 << int(Qt::Key_Enter) << keypad << digits << 3 << true;
    QTest::newRow("escape") << digits << 3 << 0 << int(Qt::Key_Escape) << none << digits << 3 << true;
    QTest::newRow("insert") << digits << 3 << 0 << int(Qt::Key_Insert) << none << digits << 3 << true;
    QTest::newRow("page up") << digits << 3 << 0 << int(Qt::Key_PageUp) << none << digits << 3 << true;
    QTest::newRow("page down") << digits << 3 << 0 << int(Qt::Key_PageDown) << none << digits << 3 << true;
    QTest::newRow("control A") << digits << 3 << 0 << int(Qt::Key_A) << control << digits << 3 << true;
    // The selection ends at 4, so the cursor is there before and after. Cut would shorten the text
    // and is therefore not carried out.
    QTest::newRow("control X") << digits << 0 << 4 << int(Qt::Key_X) << control << digits << 4 << true;
    QTest::newRow("control Z") << digits << 3 << 0 << int(Qt::Key_Z) << control << digits << 3 << true;
}

void tst_hexlineedit::keys()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedCursor);
    QFETCH(bool, passedOn);

    edit->setText(text);
    if (selectionLength > 0)
        edit->setSelection(cursor, selectionLength);
    else
        edit->setCursorPosition(cursor);
    // Set up after the start state, so that the count below belongs to the one key press that
    // follows.
    QSignalSpy edited(edit, &QLineEdit::textEdited);
    QVERIFY(edited.isValid());

    QTest::keyClick(edit, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit->text(), expectedText);
    QCOMPARE(edit->cursorPosition(), expectedCursor);
    // The whole list is compared: a refused key must reach the parent exactly once, an accepted
    // one not at all.
    QCOMPARE(parent->keys, passedOn ? QList<int>{key} : QList<int>{});
    // Only an accepted edit reports the new text.
    const bool changedByKey = !passedOn && expectedText != text;
    // The movement rows are accepted but leave the text as it is, so they expect no signal. A new
    // row that types the digit already present would be counted as unchanged here too.
    QCOMPARE(edited.count(), changedByKey ? 1 : 0);
    if (changedByKey) {
        QCOMPARE(edited.first().first().toString(), expectedText);
        QVERIFY(!edit->hasSelectedText());
    }
}

void tst_hexlineedit::typingASequence()
{
    // Typing starts at the front; at position 8 the first digit would be refused.
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_2);
    QCOMPARE(edit->text(), QStringLiteral("1A2FFFFF"));
    QCOMPARE(edit->cursorPosition(), 3);
    // The refused Shift+B leaves the cursor at 3 as well as the text, which is why the plain B
    // that follows lands at position 3.
    QTest::keyClick(edit, Qt::Key_B, Qt::ShiftModifier);
    QCOMPARE(edit->text(), QStringLiteral("1A2FFFFF"));
    QTest::keyClick(edit, Qt::Key_B);
    QCOMPARE(edit->text(), QStringLiteral("1A2BFFFF"));
    QCOMPARE(edit->cursorPosition(), 4);
    // Shift-selecting is the line edit's own movement.
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    // Two steps left from position 4 select positions 2 and 3 of 1A2BFFFF, which is 2B.
    QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(edit->selectedText(), QStringLiteral("2B"));

    // A read-only editor passes every key on, movement included.
    parent->keys.clear();
    edit->setReadOnly(true);
    // Placing the cursor also drops the selection made above. Position 2 then serves as the
    // reference that no refused key may move.
    edit->setCursorPosition(2);
    // Left is in the list because an editor that can be edited handles it itself; read-only is the
    // case where it goes to the parent.
    for (Qt::Key key : {Qt::Key_1, Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Delete})
        QTest::keyClick(edit, key);
    QCOMPARE(edit->text(), QStringLiteral("1A2BFFFF"));
    QCOMPARE(edit->cursorPosition(), 2);
    QCOMPARE(parent->keys, (QList<int>{Qt::Key_1, Qt::Key_Backspace, Qt::Key_Left, Qt::Key_Delete}));
}

// An expectedText equal to text stands for a refused paste. paste() derives the signal count, the
// recorded key and the cursor check from that, so an accepted paste that changes nothing cannot be
// put in this table.
void tst_hexlineedit::paste_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("expectedText");

    const QString fresh = QStringLiteral("FFFFFFFF");
    const int control = Qt::ControlModifier;
    // From position 2 there is room for six of the eight digits: 0a1b2c goes in as 0A1B2C and 3d
    // is dropped.
    QTest::newRow("surplus dropped, upper case") << fresh << 2 << 0 << "0a1b2c3d" << control << "FF0A1B2C";
    QTest::newRow("shorter than the room") << fresh << 0 << 0 << "12" << control << "12FFFFFF";
    QTest::newRow("into the last position") << fresh << 7 << 0 << "abc" << control << "FFFFFFFA";
    // Pasting overwrites as many characters as there are digits: positions 2 and 3 become AB, and
    // the rest of the selection keeps its text.
    QTest::newRow("more selected than pasted") << fresh << 2 << 4 << "ab" << control << "FFABFFFF";
    // Here the selection is the limit. Two characters are selected, so 12 goes in at positions 3
    // and 4 and 34 is dropped.
    QTest::newRow("fewer selected than pasted") << fresh << 3 << 2 << "1234" << control << "FFF12FFF";
    QTest::newRow("other modifiers allowed")
        << fresh << 0 << 0 << "9" << int(control | Qt::ShiftModifier) << "9FFFFFFF";
    // Text may also grow, as long as it stays within the eight digits of the key.
    QTest::newRow("into an empty field") << "" << 0 << 0 << "abcd" << control << "ABCD";
    // The limit is the key's length of 8 and not the text's length of 10. From position 6 two
    // digits fit, and the surplus 89 at the end is neither overwritten nor removed.
    QTest::newRow("into an overlong text") << "0123456789" << 6 << 0 << "abcd" << control << "012345AB89";
    QTest::newRow("at the end") << "12345678" << 8 << 0 << "ab" << control << "12345678";
    // One wrong character refuses the whole text. Nothing is filtered out, so a paste never
    // becomes a key that differs from what was copied.
    QTest::newRow("blank inside") << fresh << 0 << 0 << "12 34" << control << fresh;
    QTest::newRow("not hexadecimal") << fresh << 0 << 0 << "xyz" << control << fresh;
    QTest::newRow("trailing newline") << fresh << 0 << 0 << "1234\n" << control << fresh;
    QTest::newRow("empty clipboard") << fresh << 0 << 0 << "" << control << fresh;
    // These are digits in Unicode, so a test for digits in general would let them through; the key
    // takes only the ASCII ones.
    QTest::newRow("full-width digits") << fresh << 0 << 0 << QString::fromUtf8("\uFF11\uFF12") << control << fresh;
    QTest::newRow("V without control") << fresh << 0 << 0 << "1234" << int(Qt::NoModifier) << fresh;
}

void tst_hexlineedit::paste()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(QString, clipboard);
    QFETCH(int, modifiers);
    QFETCH(QString, expectedText);

    QApplication::clipboard()->setText(clipboard);
    // Makes sure that the platform's clipboard hands the text back unchanged, newline included,
    // before the editor is judged by it.
    QCOMPARE(QApplication::clipboard()->text(), clipboard);
    edit->setText(text);
    if (selectionLength > 0)
        edit->setSelection(cursor, selectionLength);
    else
        edit->setCursorPosition(cursor);
    QSignalSpy edited(edit, &QLineEdit::textEdited);

    QTest::keyClick(edit, Qt::Key_V, Qt::KeyboardModifiers(modifiers));

    QCOMPARE(edit->text(), expectedText);
    const bool accepted = expectedText != text;
    // A refused paste passes the V on to the parent, like any other key the editor does not take.
    QCOMPARE(parent->keys.size(), accepted ? 0 : 1);
    QCOMPARE(edited.count(), accepted ? 1 : 0);
    // After an accepted paste the cursor stands at the end of the whole text and not behind the
    // pasted part: 12 pasted at 0 leaves it at 8.
    if (accepted)
        QCOMPARE(edit->cursorPosition(), expectedText.length());
}

void tst_hexlineedit::copyStillWorksPastTheEnd()
{
    // On an overlong protocol text, positions past the key's length still copy.
    edit->setText(QStringLiteral("0123456789AB"));
    // Positions 8 to 11 lie past the key's eight digits, where typing is refused. Copying changes
    // nothing and has to be decided before that limit.
    edit->setSelection(8, 4);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("89AB"));
    QVERIFY(parent->keys.isEmpty());

    edit->setText(QStringLiteral("12345678"));
    edit->setSelection(0, 4);
    QSignalSpy edited(edit, &QLineEdit::textEdited);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("1234"));
    QCOMPARE(edit->text(), QStringLiteral("12345678"));
    // Copying is not an edit, so a listener for textEdited must hear nothing.
    QCOMPARE(edited.count(), 0);
}

void tst_hexlineedit::typingUpAfterClear()
{
    // Clearing leaves the key's length at 8 while the text has length 0. Typing then appends until
    // the limit, as there is no character to replace.
    edit->clear();
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_2);
    QTest::keyClick(edit, Qt::Key_3);
    QCOMPARE(edit->text(), QStringLiteral("123"));
    // Delete at the end of a short text appends the fill digit.
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("123F"));
    QCOMPARE(edit->cursorPosition(), 4);
    // Four digits are present, so 4 to 7 fill positions 4 to 7. The 8 finds the key full and goes
    // to the parent.
    for (Qt::Key key : {Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8})
        QTest::keyClick(edit, key);
    QCOMPARE(edit->text(), QStringLiteral("123F4567"));
    QCOMPARE(parent->keys, QList<int>{Qt::Key_8});
}

// At any font size the editor asks for the width of all its digits.
void tst_hexlineedit::widthHoldsEveryDigit_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<int>("pointSize");
    // These give 8, 12 and 32 digits, the lengths the three key fields of the window need.
    for (const int bytes : {4, 6, 16}) {
        for (const int size : {9, 16, 24})
            QTest::newRow(qPrintable(QStringLiteral("%1 bytes at %2 pt").arg(bytes).arg(size))) << bytes << size;
    }
}

void tst_hexlineedit::widthHoldsEveryDigit()
{
    QFETCH(int, bytes);
    QFETCH(int, pointSize);
    // Only the size changes in a copy of the editor's own font, so the fixed-width family stays in
    // force.
    QFont font = edit->font();
    font.setPointSize(pointSize);
    edit->setFont(font);
    edit->setByteCount(bytes);
    edit->setText(QString(2 * bytes, QLatin1Char('0')));
    // The smallest size the editor asks for is the hard case: whatever holds the digits here holds
    // them at any larger size.
    edit->resize(edit->minimumSizeHint());
    QVERIFY(edit->sizeHint().width() >= edit->minimumSizeHint().width());
    // Strictly less, so that some room is left beside the digits.
    QVERIFY(edit->fontMetrics().horizontalAdvance(edit->text()) < edit->contentsRect().width());
}

void tst_hexlineedit::protocolTextsAreShownUnchanged()
{
    // One text longer than the key, one with lower case and a blank, one shorter. setText() must
    // neither cut, convert nor fill them.
    for (const QString &text : {QStringLiteral("0123456789ABCDEF"), QStringLiteral("ab cd"), QStringLiteral("12")}) {
        edit->setText(text);
        QCOMPARE(edit->text(), text);
    }
    // The rules then work on that text: past the key's length only erasing backwards.
    edit->setText(QStringLiteral("0123456789ABCDEF"));
    edit->setCursorPosition(10);
    QTest::keyClick(edit, Qt::Key_1);
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(edit->text(), QStringLiteral("0123456789ABCDEF"));
    // Position 9 takes the fill digit although it lies beyond the key's length, and the characters
    // behind it stay.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QStringLiteral("012345678FABCDEF"));
    QCOMPARE(edit->cursorPosition(), 9);
    edit->setText(QStringLiteral("ab cd"));
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_1);
    // Just the typed position changes; the lower case and the blank around it are not tidied up.
    QCOMPARE(edit->text(), QStringLiteral("1b cd"));
}

void tst_hexlineedit::noInputMethod()
{
    QInputMethodEvent compose;
    // A commit string would put text into a line edit without any key press, and so past the key
    // rules.
    compose.setCommitString(QStringLiteral("12"));
    QVERIFY(!QCoreApplication::sendEvent(edit, &compose));
    QCOMPARE(edit->text(), QStringLiteral("FFFFFFFF"));

    QInputMethodQueryEvent query(Qt::ImEnabled | Qt::ImSurroundingText);
    // sendEvent() returns what the receiver's event() returned, so false means that the editor did
    // not handle the query. The text around the cursor stays unanswered as well.
    QVERIFY(!QCoreApplication::sendEvent(edit, &query));
    QVERIFY(!query.value(Qt::ImSurroundingText).isValid());
}

void tst_hexlineedit::noMiddleButtonPaste()
{
    parent->show();
    QVERIFY(QTest::qWaitForWindowExposed(parent));
    QApplication::clipboard()->setText(QStringLiteral("1234"));
    // Only some platforms have a selection clipboard, the one a middle click pastes from. Both are
    // filled where possible, so that a paste from either would show.
    if (QApplication::clipboard()->supportsSelection())
        QApplication::clipboard()->setText(QStringLiteral("1234"), QClipboard::Selection);
    // Starting at 0 makes it visible if the click moves the cursor.
    edit->setCursorPosition(0);
    const QPoint nearTheEnd(edit->width() - 5, edit->height() / 2);

    QTest::mouseClick(edit, Qt::MiddleButton, Qt::NoModifier, nearTheEnd);
    QCOMPARE(edit->text(), QStringLiteral("FFFFFFFF"));
    QCOMPARE(edit->cursorPosition(), 0);
    // The same click with the left button does reach the line edit.
    QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, nearTheEnd);
    // The counter-check: the same point does lead to position 8, so the middle click was withheld
    // and did not merely miss.
    QCOMPARE(edit->cursorPosition(), 8);
}

void tst_hexlineedit::otherPastesAreChecked_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("selectionLength");
    QTest::addColumn<QString>("pasted");

    const QString fresh = QStringLiteral("FFFFFFFF");
    // Both ways run the same cases. There is no column for the result, because the test takes it
    // from a second editor that gets the text by Control+V.
    for (const char *path : {"context menu", "drop"}) {
        QTest::addRow("%s, other characters inside", path) << path << fresh << 2 << 0 << "12xz34";
        QTest::addRow("%s, blank inside", path) << path << fresh << 0 << 0 << "12 34";
        QTest::addRow("%s, trailing newline", path) << path << fresh << 0 << 0 << "1234\n";
        QTest::addRow("%s, full-width digits", path) << path << fresh << 0 << 0 << QString::fromUtf8("\uFF11\uFF12");
        QTest::addRow("%s, lower case", path) << path << fresh << 2 << 0 << "0a1b";
        QTest::addRow("%s, longer than the room", path) << path << fresh << 4 << 0 << "0123456789abcdef";
        QTest::addRow("%s, over a longer selection", path) << path << fresh << 2 << 4 << "ab";
        QTest::addRow("%s, over a shorter selection", path) << path << fresh << 3 << 2 << "1234";
        QTest::addRow("%s, at the end", path) << path << "12345678" << 8 << 0 << "ab";
        QTest::addRow("%s, into an empty field", path) << path << "" << 0 << 0 << "abcd";
    }
}

// Text pasted from the context menu, or dropped, ends as Control+V would leave it.
// A drop lands where it is dropped, so its Control+V counterpart pastes at the
// cursor there, with nothing selected.
void tst_hexlineedit::otherPastesAreChecked()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, selectionLength);
    QFETCH(QString, pasted);
    const bool drop = path == QLatin1String("drop");

    // Lives on the stack and is gone before cleanup() deletes its parent. A key it refuses lands
    // in the shared recorder, which this test does not look at.
    QHexLineEdit reference(parent);
    reference.setText(text);
    setCursorOrSelection(&reference, cursor, drop ? 0 : selectionLength);
    // The clipboard serves twice: for the reference now and for the menu's Paste entry later.
    QApplication::clipboard()->setText(pasted);
    QTest::keyClick(&reference, Qt::Key_V, Qt::ControlModifier);

    edit->setText(text);
    setCursorOrSelection(edit, cursor, selectionLength);
    QSignalSpy edited(edit, &QLineEdit::textEdited);
    if (drop) {
        const QPoint where = pointAt(edit, cursor);
        // Catches the (-1, -1) of pointAt(), which would otherwise drop outside the field and look
        // like a refusal.
        QVERIFY(edit->rect().contains(where));
        QMimeData data;
        data.setText(pasted);
        QDragEnterEvent enter(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        // Dropped whether or not the drag was taken: the drop checks on its own.
        QDropEvent dropped(where, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &dropped);
        // The drop reports itself accepted only if it changed something, so the source learns that
        // its text was not used.
        QCOMPARE(dropped.isAccepted(), reference.text() != text);
    } else {
        const QPoint at = pointAt(edit, cursor);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
        QCoreApplication::sendEvent(edit, &menuEvent);
        // The menu is open when sendEvent() returns, so it is found as a child of the editor. The
        // QPointer turns null once the menu is destroyed, which is checked at the end.
        QPointer<QMenu> menu = edit->findChild<QMenu *>();
        QVERIFY(menu);
        QVERIFY(menu->isVisible());
        QAction *paste = nullptr;
        for (QAction *action : menu->actions()) {
            // The entry's text goes on with its shortcut, so only the beginning is compared.
            if (action->text().startsWith(QLatin1String("&Paste")))
                paste = action;
        }
        QVERIFY(paste);
        paste->trigger();
        menu->close();
        // The menu is deleted later through the event loop, which this macro keeps running while
        // it waits.
        QTRY_VERIFY(menu.isNull());
    }

    QCOMPARE(edit->text(), reference.text());
    const bool accepted = reference.text() != text;
    QCOMPARE(edited.count(), accepted ? 1 : 0);
    if (accepted) {
        QCOMPARE(edited.first().first().toString(), reference.text());
        // The cursor must match too, so a later key press goes to the same position whichever way
        // the text came in.
        QCOMPARE(edit->cursorPosition(), reference.cursorPosition());
    }
}

void tst_hexlineedit::dragsOfferCheckedCopiesOnly_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("taken");

    const int copyOrMove = Qt::CopyAction | Qt::MoveAction;
    // Shift commonly asks for a move. The text is taken all the same, but the action must come out
    // as a copy.
    QTest::newRow("hex digits, moved") << "0a1B" << copyOrMove << int(Qt::ShiftModifier) << true;
    QTest::newRow("hex digits, copied") << "0a1B" << copyOrMove << int(Qt::ControlModifier) << true;
    QTest::newRow("other characters") << "xyz" << copyOrMove << int(Qt::NoModifier) << false;
    QTest::newRow("blank inside") << "12 34" << int(Qt::CopyAction) << int(Qt::NoModifier) << false;
    // The digits are fine, but the source offers no copy, and that alone refuses the drag.
    QTest::newRow("move only") << "1234" << int(Qt::MoveAction) << int(Qt::NoModifier) << false;
}

// A drag is offered the field only with text it would take, and only as a copy.
void tst_hexlineedit::dragsOfferCheckedCopiesOnly()
{
    QFETCH(QString, dragged);
    QFETCH(int, actions);
    QFETCH(int, modifiers);
    QFETCH(bool, taken);

    QMimeData data;
    data.setText(dragged);
    const QPoint where = pointAt(edit, 2);
    const Qt::DropActions possible(actions);
    const Qt::KeyboardModifiers mods(modifiers);
    QDragEnterEvent enter(where, possible, &data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(edit, &enter);
    QCOMPARE(enter.isAccepted(), taken);
    // Enter, move and drop are each judged separately, so each event must reach the same decision
    // by itself.
    QDragMoveEvent move(where, possible, &data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(edit, &move);
    QCOMPARE(move.isAccepted(), taken);
    QDropEvent drop(where, possible, &data, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(edit, &drop);
    QCOMPARE(drop.isAccepted(), taken);
    if (taken) {
        // A source that is told its text was moved removes it. Reporting a copy keeps the original
        // in place.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);
        QCOMPARE(move.dropAction(), Qt::CopyAction);
        QCOMPARE(drop.dropAction(), Qt::CopyAction);
        // Dropped at position 2, the four digits replace positions 2 to 5 in upper case.
        QCOMPARE(edit->text(), QStringLiteral("FF0A1BFF"));
    } else {
        QCOMPARE(edit->text(), QStringLiteral("FFFFFFFF"));
    }
}

// The macro supplies main() with the application object that widgets need. The moc output is
// included because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_hexlineedit)
#include "tst_hexlineedit.moc"
