/*
 * Builds the widgets of one channel's panel and changes them through small setters meant for a
 * derived view. The kind given to the constructor decides which optional widgets exist: a serial
 * panel gets the port light and the row of line-state lights, a TCP panel the connection label.
 * The setters of an optional widget do nothing when the panel lacks it, so a view may call them
 * for either kind. Colour setters compare with what was last shown and skip the style sheet when
 * nothing changed. Both text boxes are scrolled to their end after a change.
 */
#include "comm/ui/kanal_panel.h"

#include "util/lang_res.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

namespace {

QPlainTextEdit *readOnlyText(QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setReadOnly(true);
    // Text inserted by the program goes into the undo history too, so with undo on the memo would
    // keep a record of its appended pieces.
    edit->setUndoRedoEnabled(false);
    return edit;
}

void scrollToEnd(QPlainTextEdit *edit)
{
    edit->verticalScrollBar()->setValue(edit->verticalScrollBar()->maximum());
}

QString stateColour(bool active)
{
    return active ? QStringLiteral("color: #2e7d32;") : QStringLiteral("color: grey;");
}

// Errors and breaks light red, a ring amber, the rest green.
QString lineLightColour(LineLight light, bool on)
{
    // Unlit looks the same for all the lights; the light itself matters to the colour only when it
    // is on.
    if (!on)
        return QStringLiteral("color: #b0b0b0;");
    switch (light) {
    case LineLight::Error:
    case LineLight::Break:
        return QStringLiteral("color: #d32f2f;");
    case LineLight::Ring:
        return QStringLiteral("color: #e08a00;");
    default:
        return QStringLiteral("color: #2e7d32;");
    }
}

} // namespace

KanalPanel::KanalPanel(Kind kind, int logLimit, QWidget *parent)
    : QWidget(parent)
{
    m_name = new QLabel(this);
    m_durum = new QLabel(this);
    m_sayac = new QLabel(this);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);

    auto *top = new QHBoxLayout;
    if (kind == Kind::Serial) {
        m_light = new QLabel(QStringLiteral("●"), this);
        // m_lightShown is still empty here and so differs from false: the grey colour is really
        // set.
        setLight(false);
        top->addWidget(m_light);
    }
    top->addWidget(m_name);
    top->addWidget(m_durum);
    // The stretch gives this label the spare width, which pushes the connection label to the right
    // edge.
    top->addWidget(m_sayac, 1);
    if (kind == Kind::Tcp) {
        m_connection = new QLabel(this);
        top->addWidget(m_connection);
    }

    // For a TCP channel the light array stays null, which is what hasLineLights() tests.
    QWidget *panel2 = kind == Kind::Serial ? buildLineLights() : nullptr;

    m_memo = readOnlyText(this);
    m_log = readOnlyText(this);
    m_log->setMaximumBlockCount(logLimit);
    auto *splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_memo);
    splitter->addWidget(m_log);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(top);
    if (panel2)
        layout->addWidget(panel2);
    layout->addWidget(splitter, 1);
}

QWidget *KanalPanel::buildLineLights()
{
    auto *panel2 = new QWidget(this);
    panel2->setObjectName(QStringLiteral("Panel2"));
    auto *row = new QHBoxLayout(panel2);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    // Read once: the captions keep this language for the life of the panel.
    const int dil = GetLangResDil();
    for (int i = 0; i < kLineLightCount; ++i) {
        // The enum values serve as array positions, so they must cover 0 to kLineLightCount - 1.
        const auto light = LineLight(i);
        auto *mark = new QLabel(QStringLiteral("●"), panel2);
        mark->setStyleSheet(lineLightColour(light, false));
        // The leading :: is needed: the plain name would find the member function, which takes one
        // argument and hides the free one.
        auto *caption = new QLabel(::lineLightCaption(light, dil), panel2);
        row->addWidget(mark);
        row->addWidget(caption);
        row->addSpacing(8);
        m_lineLights[size_t(i)] = mark;
        m_lineCaptions[size_t(i)] = caption;
    }
    row->addStretch(1);
    return panel2;
}

// Answers from the state last stored, not from the label's colour. A TCP panel never stores one
// and keeps the initial state.
bool KanalPanel::lineLightLit(LineLight light) const
{
    return m_lineLightsShown.isOn(light);
}

QString KanalPanel::lineLightCaption(LineLight light) const
{
    const QLabel *caption = m_lineCaptions[size_t(light)];
    return caption ? caption->text() : QString();
}

// Recolours the marks whose state differs from the one shown: if just the ring light changes, one
// style sheet is set and the other marks are left alone.
void KanalPanel::setLineLights(LineLights lights)
{
    if (!hasLineLights())
        return;
    for (int i = 0; i < kLineLightCount; ++i) {
        const auto light = LineLight(i);
        if (lights.isOn(light) != m_lineLightsShown.isOn(light))
            m_lineLights[size_t(i)]->setStyleSheet(lineLightColour(light, lights.isOn(light)));
    }
    // Stored after the loop, which still needs the old state to compare with.
    m_lineLightsShown = lights;
}

QString KanalPanel::logText() const
{
    return m_log->toPlainText();
}

QString KanalPanel::memoText() const
{
    return m_memo->toPlainText();
}

QString KanalPanel::durumText() const
{
    return m_durum->text();
}

void KanalPanel::setKanalAd(const QString &text)
{
    m_name->setText(text);
}

void KanalPanel::setSayacAd(const QString &text)
{
    m_sayac->setText(text);
}

void KanalPanel::setConnectionState(const QString &text)
{
    if (m_connection)
        m_connection->setText(text);
}

void KanalPanel::setLight(bool on)
{
    if (m_light && m_lightShown != on) {
        m_light->setStyleSheet(stateColour(on));
        m_lightShown = on;
    }
}

// The text is set at every call. The first call also sets the colour, active or not, because
// m_durumActiveShown is empty until then.
void KanalPanel::showDurum(const QString &text, bool active)
{
    m_durum->setText(text);
    // A style sheet is parsed and the label polished again at every change:
    // only when the colour changes, not at every state of a session.
    if (m_durumActiveShown != active) {
        m_durum->setStyleSheet(stateColour(active));
        m_durumActiveShown = active;
    }
}

void KanalPanel::appendLogLine(const QString &line)
{
    m_log->appendPlainText(line);
    scrollToEnd(m_log);
}

void KanalPanel::setLogLines(const QStringList &lines)
{
    m_log->setPlainText(lines.join(QLatin1Char('\n')));
    scrollToEnd(m_log);
}

void KanalPanel::setMemo(const QString &text)
{
    m_memo->setPlainText(text);
    scrollToEnd(m_memo);
}

// Inserts at the very end without starting a new line, unlike appendLogLine: "AB" and then "CD"
// read as "ABCD". The separate cursor leaves the box's own cursor and selection out of it.
void KanalPanel::appendMemo(const QString &text)
{
    QTextCursor end(m_memo->document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
    scrollToEnd(m_memo);
}
