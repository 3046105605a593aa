% Semi-stable extensions by saturation (disjunctive): the guess in/1 is a
% complete set S, and the check shows that no admissible T has a range
% strictly above the range of S. Every way for a candidate T to fail derives
% spoil, which saturates tin/tout. Brave and cautious consequences of in/1
% give credulous and skeptical semi-stable acceptance. Fallback for
% sst_loop.lp: exact, but slow past a few hundred arguments.
inr(X) :- in(X).
inr(X) :- defeated(X).
nr(X) :- arg(X), not inr(X).
tin(X) | tout(X) :- arg(X).
spoil :- tin(X), tin(Y), att(X,Y).
% tfree(Y): no attacker of Y is in T (Y is outside the range of T if also tout).
tfree(Y) :- arg(Y), tout(Z) : att(Z,Y).
spoil :- tin(X), att(Y,X), tfree(Y).
% Range of T must cover the range of S ...
spoil :- inr(X), tout(X), tfree(X).
% ... and add to it: spoil when every argument outside the range of S stays
% outside the range of T.
tnr(X) :- tout(X), tfree(X).
spoil :- tnr(X) : nr(X).
tin(X) :- spoil, arg(X).
tout(X) :- spoil, arg(X).
:- not spoil.
#show in/1.
