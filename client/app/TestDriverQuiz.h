// The test driver's quiz and test-paper steps (see TestDriver):
//     paper <keys> <score> <minutes>  the open test-paper editor gets one question per key
//                                     ("A,B,AC": three questions), that score each and the
//                                     minutes, is saved in the received files and started
//                                     with its control page in front
//     sheet <answers>                 the shown answer sheet ticked as the answers say
//                                     ("A,C,A"), not submitted
//     late-sheet <answers>            a sheet sent to the teacher as the answer sheet sends it,
//                                     after the sheet has gone (an answer crossing the stop)
//     row <class> <text>              a row of the list of the shown window of class reads the
//                                     text (its columns joined by blanks; printed)
//     not-taken <n>                   the teacher side has refused n answers (printed)
#pragma once

#include <QString>

#include <functional>

class CMainFrame;

// Whether the step is one of these (*known) and, when it is, whether it is done.
bool TryQuizStep(CMainFrame& frame, const QString& verb, const QString& rest, bool* known,
                 const std::function<void(const QString&)>& print);
