% Complete: admissible, and every argument the set defends is in it.
% undefended(X): X has an attacker the set does not defeat.
:- in(X), att(Y,X), not defeated(Y).
undefended(X) :- att(Y,X), not defeated(Y).
:- arg(X), not in(X), not undefended(X).
