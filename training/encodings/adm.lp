% Admissible: every attacker of a member is defeated by the set.
:- in(X), att(Y,X), not defeated(Y).
