// The bottom pane of the classroom window: a skinned pane ("TeacherBottom" /
// "StudentBottom"); it usually holds the volume sliders, the login clock and the banner.
#pragma once

#include "panes/CSkinFormView.h"

class CBottomView : public CSkinFormView {
    Q_OBJECT
  public:
    static constexpr UINT kTemplateId = 162;
    explicit CBottomView(CSysParam& param, QWidget* parent = nullptr);
};
