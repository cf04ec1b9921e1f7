#include "panes/CBottomView.h"

CBottomView::CBottomView(CSysParam& param, QWidget* parent)
    : CSkinFormView(param, kTemplateId, parent) {}
