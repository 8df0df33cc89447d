#pragma once

class QPlainTextEdit;

// Makes a log memo follow its newest line: while its view is at the last
// line, the view stays there as lines come, also while the memo is out of
// view and when it is shown again at another size. Scrolled up by the
// operator, it stays where he put it until he scrolls back to the end.
void followNewestLine(QPlainTextEdit *memo);
