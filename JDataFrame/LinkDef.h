#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;

// Described for the interpreter and for Python; none of these is stored in files.
#pragma link C++ namespace JDATAFRAME;
#pragma link C++ struct JDATAFRAME::JWeightOptions-;
#pragma link C++ struct JDATAFRAME::JWeightFile-;
#pragma link C++ struct JDATAFRAME::JWeightResult-;
#pragma link C++ class JDATAFRAME::JWeightSample-;
#pragma link C++ struct JDATAFRAME::JWeightFileSums-;
#pragma link C++ struct JDATAFRAME::JWeightSums-;
#pragma link C++ struct JDATAFRAME::JWeightList-;
#pragma link C++ struct JDATAFRAME::JWeightDefinition-;
#pragma link C++ class JDATAFRAME::JWeightColumn-;
#pragma link C++ class JDATAFRAME::JWeightFrame-;
#pragma link C++ class JDATAFRAME::JWeightLoop-;
#pragma link C++ struct JDATAFRAME::JWeightLoop::JResult-;
#pragma link C++ class JTOOLS::JExactSum-;
#endif
