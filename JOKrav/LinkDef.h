#ifdef __CLING__
#pragma link off all globals;
#pragma link off all classes;
#pragma link off all functions;
#pragma link C++ nestedclasses;

#pragma link C++ namespace JOKRAV;
#pragma link C++ struct JOKRAV::start_run+;
#pragma link C++ class JOKRAV::JHead+;
#endif
